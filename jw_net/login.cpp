#include "login.h"

#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

#include "p2p_api.h"
#include "settings.h"

namespace jwnet {
namespace {

// The logins given out, each held by the registry until its logout.
class LoginRegistry {
 public:
  void Add(std::unique_ptr<Login> login) {
    std::lock_guard lock(mutex_);
    Login* key = login.get();
    logins_.emplace(key, std::shared_ptr<Login>(std::move(login)));
  }
  std::shared_ptr<Login> Remove(const Login* login) {
    std::lock_guard lock(mutex_);
    const auto it = logins_.find(login);
    if (it == logins_.end()) return nullptr;
    std::shared_ptr<Login> held = std::move(it->second);
    logins_.erase(it);
    return held;
  }
  std::shared_ptr<Login> Find(const void* handle) const {
    if (handle == nullptr) return nullptr;
    std::lock_guard lock(mutex_);
    const auto it = logins_.find(static_cast<const Login*>(handle));
    return it == logins_.end() ? nullptr : it->second;
  }
  bool Contains(const void* handle) const {
    if (handle == nullptr) return false;
    std::lock_guard lock(mutex_);
    return logins_.count(static_cast<const Login*>(handle)) > 0;
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<const Login*, std::shared_ptr<Login>> logins_;
};

LoginRegistry& Logins() {
  // Never destroyed: the sessions' threads may still look handles up while
  // the process exits.
  static LoginRegistry& registry = *new LoginRegistry;
  return registry;
}

constexpr char kVersion[JW_NET_VERSION_SIZE] = "JW_NET_SDK_2013_08_15";
static_assert(sizeof kVersion == 22);

constexpr uint32_t kUserRecordCode = JW_NET_GET_USER_CFG;

// A text argument: empty when NULL; false when longer than `max`.
bool TakeText(const char* text, std::size_t max, std::string* out) {
  out->clear();
  if (text == nullptr) return true;
  const std::size_t n = ::strnlen(text, max + 1);
  if (n > max) return false;
  out->assign(text, n);
  return true;
}

// Reads the logged-in user's record. 0 (the record is in `reply`, the rest
// of its JW_NET_LOGIN_REPLY_SIZE bytes zeroed), -49 when the reply was
// empty or a direct device refused the request in a well-formed reply (a
// wrong user name or password), -12, -50 when a direct device sent nothing
// in the wait, or -5 when the reply did not check out (the record is zeroed
// after a refusal and after -5).
int ReadUserRecord(Login* login, void* reply) {
  unsigned char record[JW_NET_LOGIN_REPLY_SIZE];
  std::memcpy(record, reply, sizeof record);
  std::size_t copied = 0;
  // A direct device that never answers is no login, and neither is one that
  // refuses the account: both are told apart from a reply that does not
  // check out, which leaves the login standing.
  const int st = login->direct != nullptr
                     ? login->direct->ExchangeTellingSilenceAndRefusal(kUserRecordCode, record, sizeof record,
                                                                       record, sizeof record, &copied)
                     : login->commands->Exchange(kUserRecordCode, record, sizeof record, record, sizeof record,
                                                 &copied);
  if (st == JW_NET_ERR_NO_REPLY) return st;
  if (st == JW_NET_ERR_COMMAND || st == JW_NET_ERR_UNAUTHORIZED) {
    std::memset(reply, 0, JW_NET_LOGIN_REPLY_SIZE);
    return st;
  }
  if (st != 0) return JW_NET_ERR_CONNECT;
  if (copied == 0) return JW_NET_ERR_UNAUTHORIZED;
  std::memset(record + copied, 0, sizeof record - copied);
  std::memcpy(reply, record, sizeof record);
  return 0;
}

}  // namespace

int ConnectTimeout(int timeout_ms) { return timeout_ms >= 1 && timeout_ms <= 60000 ? timeout_ms : 5000; }

void RegisterLogin(std::unique_ptr<Login> login) { Logins().Add(std::move(login)); }
std::shared_ptr<Login> UnregisterLogin(Login* login) { return Logins().Remove(login); }
Login* LoginFromHandle(JW_NET_LOGIN handle) {
  return Logins().Contains(handle) ? static_cast<Login*>(handle) : nullptr;
}
std::shared_ptr<Login> LoginHold(JW_NET_LOGIN handle) { return Logins().Find(handle); }

}  // namespace jwnet

using jwnet::Login;

namespace jwnet {
namespace {

// Whether the peer-to-peer service was started (by JW_NET_Init).
std::mutex g_p2p_mutex;
bool g_p2p_started = false;

}  // namespace
}  // namespace jwnet

JW_NET_API int JW_NET_Init(void) {
  jwnet::LoadSettingsFromConfig();
  std::lock_guard lock(jwnet::g_p2p_mutex);
  p2p::SetServiceAddress(jwnet::CurrentSettings().p2p_server);
  if (!jwnet::g_p2p_started) {
    IOTC_Set_Max_Session_Number(128);
    // When the service cannot start, peer-to-peer logins fail; the rest works.
    if (IOTC_Initialize2(0) == 0) {
      avInitialize(2048);
      jwnet::g_p2p_started = true;
    }
  }
  return 0;
}

JW_NET_API int JW_NET_DeInit(void) {
  std::lock_guard lock(jwnet::g_p2p_mutex);
  if (jwnet::g_p2p_started) {
    avDeInitialize();
    IOTC_DeInitialize();
    jwnet::g_p2p_started = false;
  }
  return 0;
}

JW_NET_API int JW_NET_GetVersion(char* out) {
  if (out == nullptr) return JW_NET_ERR_ARGUMENT;
  std::memcpy(out, jwnet::kVersion, sizeof jwnet::kVersion);
  return 0;
}

JW_NET_API int JW_NET_Login(JW_NET_LOGIN* out, const char* user, const char* password, const char* address,
                            uint16_t port, int mode, int protocol, int transport, int reserved,
                            int timeout_ms, JW_NET_NOTIFY_CALLBACK notify, void* reply, void* user_value) {
  using namespace jwnet;
  if (notify != nullptr) notify(nullptr, JW_NET_STATE_CONNECTING, user_value, nullptr);
  if (out == nullptr || address == nullptr || reply == nullptr) return JW_NET_ERR_ARGUMENT;
  *out = nullptr;
  std::string user_text, password_text, address_text;
  if (!TakeText(user, kMaxUserLength, &user_text) || !TakeText(password, kMaxUserLength, &password_text) ||
      !TakeText(address, kMaxAddressLength, &address_text))
    return JW_NET_ERR_ARGUMENT;
  auto fail_connect = [&](void* handle) {
    if (notify != nullptr) notify(handle, JW_NET_STATE_FAILED, user_value, nullptr);
    return JW_NET_ERR_CONNECT;
  };

  const bool p2p = mode == JW_NET_MODE_P2P;
  if (!p2p) {
    // Is the device there at all?
    const int check_ms = timeout_ms >= 1 && timeout_ms <= 600000 ? timeout_ms : 5000;
    Socket probe;
    if (TcpConnect(address_text.c_str(), port, check_ms, &probe) != 0) return fail_connect(nullptr);
    probe.Shutdown();
  }

  std::unique_ptr<Login> login(new (std::nothrow) Login);
  if (!login) return JW_NET_ERR_NO_MEMORY;
  login->mode = mode;
  login->protocol = protocol;
  login->transport_preference = transport;
  login->reserved = reserved;
  login->endpoint.address = address_text;
  login->endpoint.port = port;
  login->endpoint.user = user_text.empty() ? "admin" : user_text;
  login->endpoint.password = password_text.empty() ? CurrentSettings().default_password : password_text;
  login->endpoint.connect_timeout_ms = ConnectTimeout(timeout_ms);
  login->notify = notify;
  login->notify_user = user_value;

  if (p2p) {
    login->peer = std::make_unique<p2p_client::PeerSession>(login.get());
    const int st = login->peer->Connect(static_cast<unsigned char*>(reply));
    if (st == JW_NET_ERR_UNAUTHORIZED) {
      login->Notify(login.get(), JW_NET_STATE_FAILED);
      return st;
    }
    if (st != 0) return fail_connect(login.get());
    login->commands = std::make_unique<p2p_client::PeerCommandTransport>(*login->peer);
    login->wifi.reset(new (std::nothrow) unsigned char[kWifiBufferSize]());
    if (!login->wifi) return JW_NET_ERR_NO_MEMORY;
    *out = login.get();
    RegisterLogin(std::move(login));
    return 0;
  }

  auto direct = std::make_unique<DirectTransport>(login->endpoint);
  login->direct = direct.get();
  login->commands = std::move(direct);
  const int st = ReadUserRecord(login.get(), reply);
  if (st == JW_NET_ERR_UNAUTHORIZED || st == JW_NET_ERR_NO_REPLY) {
    login->Notify(login.get(), JW_NET_STATE_FAILED);
    return st;
  }
  if (st != 0 && st != JW_NET_ERR_COMMAND) return fail_connect(login.get());

  login->wifi.reset(new (std::nothrow) unsigned char[kWifiBufferSize]());
  if (!login->wifi) return JW_NET_ERR_NO_MEMORY;
  *out = login.get();
  RegisterLogin(std::move(login));
  return 0;
}

JW_NET_API int JW_NET_Logout(JW_NET_LOGIN handle) {
  Login* login = jwnet::LoginFromHandle(handle);
  if (login == nullptr) return JW_NET_ERR_HANDLE;
  // A callback of the login's own threads cannot end the login it runs on.
  if (login->peer != nullptr && login->peer->IsOwnThread()) return JW_NET_ERR_HANDLE;
  const std::shared_ptr<Login> held = jwnet::UnregisterLogin(login);
  if (!held) return JW_NET_ERR_HANDLE;
  // Workers that still hang off the login end before it goes. A stream
  // start under way on it is not waited for: it holds the login until it
  // returns, and the login goes then.
  if (login->peer != nullptr) login->peer->Close();
  login->download.Stop();
  login->snapshots.StopAll();
  login->talk.Stop();
  return 0;
}

JW_NET_API int JW_NET_SetTimeout(JW_NET_LOGIN handle, int connect_ms, int receive_ms) {
  Login* login = jwnet::LoginFromHandle(handle);
  if (login == nullptr) return JW_NET_ERR_HANDLE;
  login->endpoint.connect_timeout_ms = connect_ms;
  login->receive_timeout_ms = receive_ms;
  return 0;
}
