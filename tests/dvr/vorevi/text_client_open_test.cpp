// What device open gives the device's text-RPC client: its address, port
// and credentials, opened without traffic and closed again by the close.
#include <gtest/gtest.h>
#include <arpa/inet.h>

#include "dvr_sim.h"
#include "vorevi/device_open.h"

namespace vorevi {
namespace {

// Opens and closes one device with each variant on the same simulator, so the connection count at
// the end covers both.
TEST(VoreviTextClient, OpenAndCloseFollowTheDevice) {
  dvrsim::DvrSim sim;
  ASSERT_TRUE(sim.Start());
  for (const OpenVariant variant : {OpenVariant::kOpenDeviceEx, OpenVariant::kOpenDevice}) {
    SCOPED_TRACE(variant == OpenVariant::kOpenDeviceEx ? "Ex" : "plain");
    OpenRequest request;
    request.address = "localhost";
    request.device_port = sim.port();
    request.rpc_port = sim.rpc_port();
    request.user = "admin";
    request.password = "admin";
    request.variant = variant;
    int error = 0;
    QZ_DVR_NET_HANDLE h = OpenDevice(request, nullptr, nullptr, &error, nullptr);
    ASSERT_NE(h, nullptr) << std::hex << error;
    // Kept until the end of the round, because the client is read through it after the device has
    // been closed.
    const auto device = Devices().Find(h);
    ASSERT_TRUE(device);
    const auto& client = device->text_client();
    EXPECT_TRUE(client.is_open());
    EXPECT_EQ(client.config().address, inet_addr("127.0.0.1"));
    // Only the Ex variant passes on the request's RPC port; the plain one uses 8000 although the
    // request names another.
    EXPECT_EQ(client.config().port,
              variant == OpenVariant::kOpenDeviceEx ? sim.rpc_port() : 8000);
    EXPECT_EQ(client.config().user, "admin");
    EXPECT_EQ(client.config().password, "admin");
    EXPECT_EQ(client.config().mode, 0u);
    EXPECT_EQ(client.request_counter(), 0u);
    EXPECT_EQ(device->GetCodes().model, 0x01000207u);
    EXPECT_EQ(device->GetCodes().stream_type, 0x02079602u);
    EXPECT_EQ(CloseDevice(h), QZ_DVR_NET_OK);
    EXPECT_FALSE(client.is_open());
    EXPECT_TRUE(client.config().password.empty());
    EXPECT_FALSE(Devices().Find(h));
  }
  // Neither opening nor closing the client may connect to the RPC port.
  EXPECT_EQ(sim.RpcConnections(), 0u);
}

}  // namespace
}  // namespace vorevi
