#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"

// A WebSocket server on loopback for tests, driven step by step from the test: it accepts
// WebSockets (plain or TLS), hands each one to the test, which reads what the client wrote and
// writes what a server would, including what a real server never sends.
namespace networking::testing {

struct PeerMessage {
  bool text = false;
  std::string data;
};

// One accepted WebSocket, seen from the server.
class ScriptPeer {
 public:
  virtual ~ScriptPeer() = default;

  // Writes, in the order called.
  virtual void SendText(std::string text) = 0;
  virtual void SendBinary(std::string bytes) = 0;
  virtual void SendClose(std::uint16_t code, std::string reason = {}) = 0;
  // Writes `bytes` as they are onto the connection under the WebSocket: frames the test made,
  // which the server's own WebSocket does not see.
  virtual void SendRaw(std::string bytes) = 0;
  // Closes the network connection without a close frame.
  virtual void Drop() = 0;
  // Sends a WebSocket ping after everything written before it and waits for the client's pong:
  // the client's reader has then read all that came before. False when no pong comes within
  // `timeout`.
  bool Ping(std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // The next message the client wrote; none when none comes within `timeout` or the
  // connection ended.
  std::optional<PeerMessage> Next(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Waits until the client's side ended; true when it did within `timeout`.
  bool WaitEnded(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // The code of the client's close frame, when one came.
  std::optional<std::uint16_t> close_code() const;

 protected:
  void Received(PeerMessage message);
  void Ended(std::optional<std::uint16_t> close_code);
  void Ponged();
  virtual void SendPing() = 0;

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<PeerMessage> received_;
  bool ended_ = false;
  std::optional<std::uint16_t> close_code_;
  int pongs_ = 0;
};

// A certificate and key (PEM) for "localhost" and 127.0.0.1, made anew.
struct TestCertificate {
  std::string certificate_pem;
  std::string key_pem;
};
TestCertificate MakeTestCertificate();

class ScriptServer {
 public:
  struct Options {
    // Serve TLS with this certificate.
    std::optional<TestCertificate> tls;
    // Where accept times are read.
    std::shared_ptr<const base::Clock> clock = base::Clock::Real();
    // False: a stuck server that never reads what the client writes (with a small receive
    // buffer, so that a large write soon waits); Next and WaitEnded then see nothing.
    bool read = true;
  };

  ScriptServer() : ScriptServer(Options()) {}
  explicit ScriptServer(Options options);
  ~ScriptServer();

  // "127.0.0.1:<port>".
  std::string host() const;
  int port() const;

  // The next accepted WebSocket; null when none comes within `timeout`.
  std::shared_ptr<ScriptPeer> Accept(std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // While set, TCP connections are accepted and closed at once, before any upgrade.
  void SetRefuseUpgrades(bool refuse);
  // The clock's reading at every TCP connection accepted so far.
  std::vector<base::Clock::TimePoint> AcceptTimes() const;

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace networking::testing
