#include "testkit/nats_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/posix/files.h"
#include "base/posix/unique_fd.h"
#include "base/private_dir.h"

namespace testkit {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kExecutables[] = {"/usr/sbin/nats-server", "/usr/bin/nats-server"};
constexpr std::string_view kConfigName = "nats-server.conf";
constexpr std::string_view kLogName = "nats-server.log";
constexpr std::chrono::milliseconds kPollInterval{5};
constexpr std::chrono::seconds kStopGrace{5};

// Keys of the ports file the server writes once it listens.
constexpr std::string_view kPortsClient = "nats";
constexpr std::string_view kPortsWebSocket = "websocket";

// The port at the end of a listen URL ("ws://127.0.0.1:4223"), or 0.
int PortOf(const nlohmann::json& urls) {
  if (!urls.is_array() || urls.empty() || !urls[0].is_string()) return 0;
  const std::string url = urls[0];
  const auto colon = url.rfind(':');
  if (colon == std::string::npos) return 0;
  return std::atoi(url.c_str() + colon + 1);
}

// True when something accepts TCP connections on 127.0.0.1:port.
bool Accepts(int port) {
  const base::posix::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

// The file's contents; empty when it cannot be read (not written yet).
std::string ReadFile(const std::filesystem::path& path) {
  return base::posix::ReadFile(path).value_or(std::string());
}

int OpenPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

void SendSignal(pid_t pid, int pidfd, int signal) {
#ifdef SYS_pidfd_send_signal
  if (pidfd >= 0 && ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0) return;
#endif
  (void)pidfd;
  ::kill(pid, signal);
}

// Waits up to `timeout` for the child to end; true when it has.
bool WaitForExit(pid_t pid, int pidfd, std::chrono::milliseconds timeout) {
  if (pidfd >= 0) {
    pollfd poll_fd{.fd = pidfd, .events = POLLIN, .revents = 0};
    return ::poll(&poll_fd, 1, static_cast<int>(timeout.count())) > 0;
  }
  const auto deadline = Clock::now() + timeout;
  int status = 0;
  while (Clock::now() < deadline) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(kPollInterval);
  }
  return false;
}

}  // namespace

NatsServer::NatsServer(Options options)
    : options_(std::move(options)),
      operator_(nkeys::KeyPair::Generate(nkeys::Role::kOperator)),
      account_(nkeys::KeyPair::Generate(nkeys::Role::kAccount)),
      client_port_(options_.client_port),
      websocket_port_(options_.websocket_port) {
  executable_ = options_.executable;
  if (executable_.empty()) {
    for (const char* candidate : kExecutables) {
      if (::access(candidate, X_OK) == 0) {
        executable_ = candidate;
        break;
      }
    }
  }
  if (executable_.empty())
    throw std::runtime_error("nats-server is not installed (./x installs it)");

  auto private_dir = base::PrivateDir();
  if (!private_dir) throw std::runtime_error(private_dir.error().message());
  std::string pattern = (*private_dir / "nats-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a folder for nats-server");
  }
  folder_ = pattern;
  // The configuration quotes the folder's path.
  if (folder_.string().find_first_of("\"\\\n") != std::string::npos) {
    std::filesystem::remove_all(folder_);
    throw std::runtime_error("unusable temporary folder " + folder_.string());
  }
  try {
    Start();
  } catch (...) {
    Stop();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    throw;
  }
}

NatsServer::~NatsServer() {
  Stop();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::string NatsServer::websocket_host() const {
  return "127.0.0.1:" + std::to_string(websocket_port_);
}

std::string NatsServer::MintUser(std::string_view raw_seed,
                                 const natsjwt::UserOptions& options) const {
  return natsjwt::MintUser(
      account_, nkeys::KeyPair::FromSeed(nkeys::Role::kUser, raw_seed).PublicKey(), options);
}

NatsUserCredentials NatsServer::NewUser(const natsjwt::UserOptions& options) const {
  const auto user = nkeys::KeyPair::Generate(nkeys::Role::kUser);
  return NatsUserCredentials{.jwt = natsjwt::MintUser(account_, user.PublicKey(), options),
                             .seed = user.RawSeed(),
                             .public_key = user.PublicKey()};
}

base::Result<std::unique_ptr<NatsTestClient>> NatsServer::ConnectClient() const {
  auto client = NatsTestClient::DialTcp(client_port_);
  if (!client) return client;
  const auto user = NewUser();
  if (auto signed_in = (*client)->SignIn(user.jwt, user.seed); !signed_in) {
    return std::unexpected(signed_in.error());
  }
  return client;
}

base::Result<std::unique_ptr<NatsTestClient>> NatsServer::ConnectWebSocketClient() const {
  auto client = NatsTestClient::DialWebSocket(websocket_port_);
  if (!client) return client;
  const auto user = NewUser();
  if (auto signed_in = (*client)->SignIn(user.jwt, user.seed); !signed_in) {
    return std::unexpected(signed_in.error());
  }
  return client;
}

void NatsServer::WriteConfig() const {
  const auto port = [](int value) {
    return value == 0 ? std::string("-1") : std::to_string(value);
  };
  std::ostringstream config;
  config << "# One test server in operator mode; written by the test kit.\n"
         << "host: \"127.0.0.1\"\n"
         << "port: " << port(client_port_) << "\n"
         << "ports_file_dir: \"" << folder_.string() << "\"\n";
  if (options_.max_payload > 0) config << "max_payload: " << options_.max_payload << "\n";
  config << "operator: \"" << natsjwt::MintOperator(operator_, "direri-local") << "\"\n"
         << "resolver: MEMORY\n"
         << "resolver_preload: {\n"
         << "  " << account_.PublicKey() << ": \""
         << natsjwt::MintAccount(operator_, account_.PublicKey(), "direri-local-users") << "\"\n"
         << "}\n"
         << "websocket {\n"
         << "  listen: \"127.0.0.1:" << port(websocket_port_) << "\"\n"
         << "  no_tls: true\n"
         << "}\n";
  const auto path = folder_ / kConfigName;
  if (auto written = base::posix::ReplaceFile(path, config.str(), 0600); !written) {
    throw std::runtime_error("cannot write " + path.string() + ": " + written.error().message());
  }
}

void NatsServer::Start() {
  WriteConfig();
  const auto log_path = folder_ / kLogName;
  const base::posix::UniqueFd log(
      ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  if (!log.valid()) throw std::runtime_error("cannot open " + log_path.string());

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, log.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, log.get(), 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Own process group, no blocked signals and default actions for the ones a parent may have
  // changed (ignored signals survive exec).
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2}) {
    sigaddset(&defaults, signal);
  }
  posix_spawnattr_setsigdefault(&attributes, &defaults);

  const std::string config_path = (folder_ / kConfigName).string();
  std::vector<std::string> args{executable_, "-c", config_path};
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // The server needs nothing from the environment, and gets none of its secrets.
  std::string path_variable = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
  char* envp[] = {path_variable.data(), nullptr};

  pid_t pid = -1;
  const int spawned =
      ::posix_spawn(&pid, executable_.c_str(), &actions, &attributes, argv.data(), envp);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) {
    throw std::runtime_error("cannot start " + executable_ + ": " + std::strerror(spawned));
  }
  pid_ = pid;
  pidfd_.Reset(OpenPidfd(pid));

  // Ready once the server has written its ports file and both ports accept connections.
  const auto ports_file = folder_ / ("nats-server_" + std::to_string(pid) + ".ports");
  const auto deadline = Clock::now() + options_.start_timeout;
  while (true) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      pidfd_.Reset();
      throw std::runtime_error("nats-server ended while starting:\n" + Log());
    }
    const auto ports = nlohmann::json::parse(ReadFile(ports_file), nullptr, false);
    if (ports.is_object()) {
      const int client = PortOf(ports.value(kPortsClient, nlohmann::json()));
      const int websocket = PortOf(ports.value(kPortsWebSocket, nlohmann::json()));
      if (client > 0 && websocket > 0 && Accepts(client) && Accepts(websocket)) {
        client_port_ = client;
        websocket_port_ = websocket;
        return;
      }
    }
    if (Clock::now() >= deadline) {
      throw std::runtime_error("nats-server did not start in time:\n" + Log());
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

void NatsServer::Stop() {
  if (pid_ <= 0) return;
  SendSignal(pid_, pidfd_.get(), SIGTERM);
  if (!WaitForExit(pid_, pidfd_.get(), kStopGrace)) ::kill(-pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pidfd_.Reset();
  pid_ = -1;
}

void NatsServer::Restart() {
  Stop();
  Start();
}

std::string NatsServer::Log() const { return ReadFile(folder_ / kLogName); }

}  // namespace testkit
