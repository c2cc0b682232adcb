/*
 * Runs the process's single search client: it opens the socket, sends SEARCH and CMD requests from
 * the caller's thread, and passes what the receive thread gets to the application. A datagram goes
 * from the receiver to the dispatcher, then through the context's callback record to two bridge
 * functions, which call the application's own callbacks. `g_lock` guards the client's life and its
 * sends, the context's lock its callback record, and `g_app_lock` the application's callbacks.
 * Callbacks are copied under their lock and called without it.
 */
#include "devs/client/qz_vscp_devs_cli_app.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <random>
#include <string>

#include "common/devs_status.h"
#include "common/qz_vscp_devs_common.h"
#include "common/qz_vscp_devs_common_internal.h"
#include "trace/trace.h"

namespace {

constexpr char kSearchGroup[] = "239.255.255.250";
constexpr std::uint16_t kClientPort = 8004;
constexpr std::uint16_t kDevicePort = 8002;
// Exclusive: a CSeq taken from the running counter stays below this.
constexpr std::uint32_t kCounterLimit = 400000000;
// Bounds head and body together.
constexpr std::size_t kQueryDatagramLimit = 1400;
// Enough for a dotted IPv4 address, which has at most 15 characters.
constexpr std::size_t kDestinationChars = 16;

// Where the context sends and whom it reports to.
struct CallbackRecord {
  DevSearchResultCallback result = nullptr;
  void* result_user = nullptr;
  DevSearchInfoCallback info = nullptr;
  int info_user = 0;
  std::string destination;
  std::uint16_t port = 0;
};

}  // namespace

// Owns the socket, the dispatcher and the receive thread. The thread reaches the context through a
// raw pointer, so the context must stay in place until the thread is joined.
struct DevSearchContext {
  int socket = -1;
  std::string version{devs::kProtocol};
  std::mutex lock;  // guards `callbacks`
  std::unique_ptr<CallbackRecord> callbacks;
  std::unique_ptr<devs::DevSearchDispatcher> dispatcher;
  devs::DovReceiveThread receiver;

  ~DevSearchContext() {
    // The thread is joined before the socket is closed; otherwise it could go on waiting on a
    // descriptor number that the system has already given to another file.
    receiver.Stop();
    if (socket >= 0) ::close(socket);
  }

  // Returns a copy, so the lock is free while a callback runs. Once uninitialisation has dropped
  // the record, this yields null callbacks.
  CallbackRecord Callbacks() {
    std::lock_guard guard(lock);
    return callbacks ? *callbacks : CallbackRecord{};
  }
};

namespace {

// The one client of the process, never destroyed: its receive thread may
// still run while the process exits.
std::mutex g_lock;  // guards the three below
// Non-empty exactly while the client is initialised; the other functions test it for that.
std::string& g_client_id = *new std::string;
std::unique_ptr<DevSearchContext>& g_context = *new std::unique_ptr<DevSearchContext>;
// Stays true after uninitialisation, which lets calls tell "never made" from "not running".
bool g_context_made = false;
// The CSeq the next request takes.
std::atomic<std::uint32_t> g_counter{1};

// The application's callbacks.
std::mutex g_app_lock;
// Kept outside the context, so they can be set before the client starts and remain for a later
// start.
DevSearchResultCallback g_app_result = nullptr;
void* g_app_result_user = nullptr;
DevSearchInfoCallback g_app_info = nullptr;
int g_app_info_user = 0;

std::string MakeClientIdentifier() {
  std::random_device seed;
  std::mt19937 gen(seed());
  std::uniform_int_distribution<int> pick(0, 51);
  std::string id(devs::kDeviceIdLength, 'A');
  for (char& c : id) {
    const int r = pick(gen);
    // 0 to 25 give "A" to "Z" and 26 to 51 give "a" to "z"; 27 becomes "b".
    c = static_cast<char>(r < 26 ? 'A' + r : 'a' + (r - 26));
  }
  return id;
}

// Takes the next CSeq: 1 to 399,999,999, then 1 again.
std::uint32_t NextCseq() {
  std::uint32_t value = g_counter.load();
  std::uint32_t next;
  do {
    // From 399,999,999 the sum reaches the limit and the counter restarts at 1, because the
    // dispatcher takes 0 to mean that no search was sent. A failed exchange reloads `value`, so
    // `next` is worked out again.
    next = value + 1 >= kCounterLimit ? 1 : value + 1;
  } while (!g_counter.compare_exchange_weak(value, next));
  return value;
}

// Bridges the context's callback to the application's. The callback is called after `g_app_lock`
// is released, so it may set callbacks itself.
int DevSearchOnResult(DevSearchContext* context, const char* kind, const DevSearchDeviceRecord* record, void*) {
  DevSearchResultCallback callback;
  void* user;
  {
    std::lock_guard guard(g_app_lock);
    callback = g_app_result;
    user = g_app_result_user;
  }
  if (callback) callback(context, kind, record, user);
  return 0;
}

int DevSearchOnDeviceInfo(DevSearchContext* context, const char* status, const DevSearchQueryReply* pair, int) {
  platform::trace::Line("%s\n", status);
  DevSearchInfoCallback callback;
  int user;
  {
    std::lock_guard guard(g_app_lock);
    callback = g_app_info;
    user = g_app_info_user;
  }
  if (callback) callback(context, status, pair, user);
  return 0;
}

bool Destination(const CallbackRecord& record, sockaddr_in* to) {
  *to = sockaddr_in{};
  to->sin_family = AF_INET;
  to->sin_port = htons(record.port);
  // inet_pton accepts only a dotted IPv4 address, no host name; on false the callers skip the
  // send.
  return ::inet_pton(AF_INET, record.destination.c_str(), &to->sin_addr) == 1;
}

// The head of a request of the client: start line and the common headers.
vscp::VscpMessage RequestHead(const char* method, std::uint32_t cseq, const std::string& client_id) {
  vscp::VscpMessage msg(vscp::VscpMessageKind::Request);
  const std::string protocol(devs::kProtocol);
  vscp::QZ_VSCP_DataProc_Msg_SetStartWords(msg, method, "*", protocol.c_str());
  vscp::QZ_VSCP_DataProc_Msg_SetHeadField(msg, "CSeq", std::to_string(cseq));
  vscp::QZ_VSCP_DataProc_Msg_SetHeadField(msg, "Client-ID", client_id);
  vscp::QZ_VSCP_DataProc_Msg_SetHeadField(msg, "Accept-Type", "text/HDP");
  return msg;
}

}  // namespace

// Holds `g_lock` throughout, so two starts cannot overlap. The globals are assigned only after
// every step has succeeded, so a failed start leaves the client uninitialised and can be tried
// again.
int QZ_VSCP_DEVSCLI_INIT(const char* group, std::uint16_t local_port, const char* destination,
                         std::uint16_t destination_port, int timeout_seconds, DevSearchContext** out) {
  if (!group || !out || !destination) return devs::kBadArgument;
  std::lock_guard guard(g_lock);
  if (!g_client_id.empty()) return devs::kAlreadyInitialised;

  const int fd = devs::OpenSearchSocket(group, local_port);
  if (fd < 0) return devs::kSocketSetupFailed;
  std::unique_ptr<DevSearchContext> context(new (std::nothrow) DevSearchContext);
  // The context does not own the socket yet, so it is closed by hand here; from the assignment
  // below on, the destructor does it.
  if (!context) {
    ::close(fd);
    return devs::kNoMemory;
  }
  context->socket = fd;
  context->callbacks = std::make_unique<CallbackRecord>();
  context->callbacks->destination = std::string(destination).substr(0, kDestinationChars);
  context->callbacks->port = destination_port;

  std::string id = MakeClientIdentifier();
  // The lambdas are stored inside the context they point to, and its destructor joins the thread
  // before the members go, so the raw pointer stays valid for them.
  DevSearchContext* ctx = context.get();
  context->dispatcher = std::make_unique<devs::DevSearchDispatcher>(
      id,
      [ctx](const char* kind, const DevSearchDeviceRecord& record) {
        const CallbackRecord cb = ctx->Callbacks();
        if (cb.result) cb.result(ctx, kind, &record, cb.result_user);
      },
      [ctx](const char* status, const DevSearchQueryReply& pair) {
        const CallbackRecord cb = ctx->Callbacks();
        if (cb.info) cb.info(ctx, status, &pair, cb.info_user);
      });
  // Comes after the dispatcher is made, because the thread may deliver a datagram at once.
  const bool started = context->receiver.Start(
      fd, timeout_seconds,
      [ctx](std::span<const std::uint8_t> datagram, const sockaddr_in&) { ctx->dispatcher->HandleDatagram(datagram); });
  if (!started) return devs::kThreadNotStarted;  // the context closes the socket

  *out = ctx;
  g_context = std::move(context);
  g_context_made = true;
  g_client_id = std::move(id);
  return devs::kOk;
}

int DevSearchInit() {
  DevSearchContext* context = nullptr;
  const int r = QZ_VSCP_DEVSCLI_INIT(kSearchGroup, kClientPort, kSearchGroup, kDevicePort, devs::kWaitSeconds,
                                     &context);
  platform::trace::Line("QZ_VSCP_DEVSCLI_INIT() %x\n", static_cast<unsigned>(r));
  if (r == devs::kOk) {
    // The receive thread is already running here; what it handles before these assignments finds
    // null callbacks and is not reported.
    std::lock_guard guard(context->lock);
    context->callbacks->result = DevSearchOnResult;
    context->callbacks->result_user = nullptr;
    context->callbacks->info = DevSearchOnDeviceInfo;
    context->callbacks->info_user = 0;
  }
  return 0;
}

int DevSearchSetResultCallback(DevSearchResultCallback callback, void* user) {
  std::lock_guard guard(g_app_lock);
  g_app_result = callback;
  g_app_result_user = user;
  return 0;
}

int DevSearchSetInfoCallback(DevSearchInfoCallback callback, int user) {
  std::lock_guard guard(g_app_lock);
  g_app_info = callback;
  g_app_info_user = user;
  return 0;
}

int DevSearchSend(DevSearchContext* context) {
  if (!context) return devs::kBadArgument;
  std::lock_guard guard(g_lock);
  // The pointer is compared before it is used, so a context that has been uninitialised meanwhile
  // is refused without being read.
  if (g_client_id.empty() || context != g_context.get()) return devs::kNotInitialised;

  const std::uint32_t cseq = NextCseq();
  vscp::VscpMessage msg = RequestHead("SEARCH", cseq, g_client_id);
  vscp::QZ_VSCP_DataProc_Msg_SetHeadField(msg, "Content-Length", "0");
  std::string head;
  if (vscp::QZ_VSCP_DataProc_Msg_Build(msg, &head) != 0) return devs::kBadArgument;

  // Replies are matched from now on, also one that beats the send's return.
  context->dispatcher->SetSearchCseq(cseq);
  sockaddr_in to;
  // `g_lock` stays held while the send waits, up to three seconds, so the context cannot be
  // destroyed during it; other calls that need the lock wait as long.
  if (Destination(context->Callbacks(), &to))
    devs::SendDovDatagram(context->socket, to, head, devs::kWaitSeconds * 1000);
  return devs::kOk;
}

int DevSearchStart() {
  DevSearchContext* context;
  {
    // Released before DevSearchSend, which takes the same non-recursive mutex.
    std::lock_guard guard(g_lock);
    context = g_context.get();
  }
  if (!context) return g_context_made ? devs::kNotInitialised : devs::kBadArgument;
  return DevSearchSend(context);
}

int DevSearchQueryDevice(const char* const* device_id, const char* query) {
  if (!device_id || !*device_id || !query || std::strlen(*device_id) != devs::kDeviceIdLength)
    return devs::kBadArgument;
  std::lock_guard guard(g_lock);
  if (!g_context) return g_context_made ? devs::kNotInitialised : devs::kBadArgument;
  if (g_client_id.empty()) return devs::kNotInitialised;

  const std::uint32_t cseq = NextCseq();
  // The NUL counts in "Content-Length": the query "abc" is sent as 4 bytes.
  const std::string body(query, std::strlen(query) + 1);  // the text and its NUL
  vscp::VscpMessage msg = RequestHead("CMD", cseq, g_client_id);
  vscp::QZ_VSCP_DataProc_Msg_SetHeadField(msg, "Device-ID", *device_id);
  vscp::QZ_VSCP_DataProc_Msg_SetHeadField(msg, "Content-Length", std::to_string(body.size()));
  std::string datagram;
  if (vscp::QZ_VSCP_DataProc_Msg_Build(msg, &datagram) != 0) return devs::kBadArgument;
  datagram += body;
  // Checked before the query is made pending, so a refused query leaves no entry behind.
  if (datagram.size() > kQueryDatagramLimit) return devs::kBadArgument;

  // Registered before the send, so that even an immediate reply finds its query.
  g_context->dispatcher->AddPendingQuery({std::to_string(cseq), *device_id, query});
  sockaddr_in to;
  if (Destination(g_context->Callbacks(), &to))
    devs::SendDovDatagram(g_context->socket, to, datagram, devs::kWaitSeconds * 1000);
  return devs::kOk;
}

int DevSearchUninit() {
  std::unique_ptr<DevSearchContext> context;
  {
    std::lock_guard guard(g_lock);
    if (!g_context_made) return devs::kBadArgument;
    if (g_client_id.empty()) return devs::kNotInitialised;
    // From here on other calls see the client as not running, though its thread is still to be
    // joined.
    g_client_id.clear();
    context = std::move(g_context);
  }
  {
    std::lock_guard guard(context->lock);
    // Datagrams handled while the thread winds down now find no callback; one that has already
    // copied its callback finishes before the join returns.
    context->callbacks.reset();
  }
  // Done without `g_lock`, so a callback waiting for that lock can finish; joining while holding
  // it would deadlock.
  context.reset();  // stops and joins the receive thread, closes the socket
  return devs::kOk;
}

namespace devs {

std::string ClientIdentifier() {
  std::lock_guard guard(g_lock);
  return g_client_id;
}

void SetNextRequestCounter(std::uint32_t value) { g_counter.store(value); }

}  // namespace devs
