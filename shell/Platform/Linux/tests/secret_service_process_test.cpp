#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "VelunorPlatform/Linux/common/Security/secret_service_store.hpp"
#include "VelunorPlatform/Linux/testing/child_process.hpp"
#include "VelunorIntegrations/keyring_item_store.hpp"
#include "VelunorIntegrations/software_sealer.hpp"
#include "desktop.hpp"
#include "programs/hex_text.hpp"
#include "support/p256_check.hpp"

namespace VelunorPlatform::Linux::tests {
namespace {

using testing::ChildProcess;
using testing::deadlineIn;
using Bytes = std::vector<std::uint8_t>;
using programs::hex;
using programs::unhex;
using VelunorIntegrations::SoftwareSealer;
using VelunorShellSupport::MayAsk;

constexpr std::chrono::seconds answerLimit{30};

// The child program with its report pipe; each line it reports is read as
// it comes.
class Child {
 public:
  static std::map<std::string, std::string> sessionEnvironment() {
    auto environment = desktop().childEnvironment();
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
      if (const char* value = std::getenv(name)) environment[name] = value;
    }
    return environment;
  }

  Child(std::vector<std::string> arguments, std::map<std::string, std::string> environment = sessionEnvironment()) {
    int ends[2];
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    arguments.insert(arguments.begin(), VELUNOR_SECRET_SERVICE_CHILD);
    auto started = ChildProcess::start({.name = "secret-service-child",
                                        .arguments = arguments,
                                        .environment = std::move(environment),
                                        .log = desktop().logFor("secret-service-child"),
                                        .descriptors = {{ends[1], 3}}});
    ::close(ends[1]);
    reports_ = ends[0];
    if (started)
      process_.emplace(std::move(*started));
    else
      ADD_FAILURE() << started.error();
  }
  ~Child() {
    if (process_) process_->stop(deadlineIn(answerLimit));
    ::close(reports_);
  }

  // The next line reported, or "" once the child has ended without one.
  std::string next() {
    for (;;) {
      if (const auto end = buffer_.find('\n'); end != std::string::npos) {
        auto line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      if (!process_) return "";
      // The pipe turns readable at a line or at the child's end (EOF).
      if (testing::waitReadable(reports_, *process_, deadlineIn(answerLimit)) == testing::WaitResult::timedOut)
        return "";
      char chunk[512];
      const auto got = ::read(reports_, chunk, sizeof chunk);
      if (got <= 0) return "";
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }
  pid_t pid() const { return process_ ? process_->pid() : -1; }
  void kill() {
    if (process_) ::kill(process_->pid(), SIGKILL);
    if (process_) process_->stop(deadlineIn(answerLimit));
    process_.reset();
  }

  // Once the child is gone, the lines it reported that were not read yet:
  // it ran on until the kill reached it.
  std::vector<std::string> rest() {
    ::fcntl(reports_, F_SETFL, O_NONBLOCK);
    char chunk[512];
    for (ssize_t got; (got = ::read(reports_, chunk, sizeof chunk)) > 0;)
      buffer_.append(chunk, static_cast<std::size_t>(got));
    std::vector<std::string> lines;
    for (auto end = buffer_.find('\n'); end != std::string::npos; end = buffer_.find('\n')) {
      lines.push_back(buffer_.substr(0, end));
      buffer_.erase(0, end + 1);
    }
    return lines;
  }

 private:
  std::optional<ChildProcess> process_;
  int reports_ = -1;
  std::string buffer_;
};

// What one run of the child reports first.
std::string run(std::vector<std::string> arguments) { return Child(std::move(arguments)).next(); }

std::string afterWord(const std::string& line, const std::string& word) {
  return line.starts_with(word + " ") ? line.substr(word.size() + 1) : "";
}

bool verifies(const Bytes& publicKey, const Bytes& message, const Bytes& raw) {
  return VelunorPlatform::testing::verifiesP256(publicKey, message, raw);
}

VelunorShellSupport::SecretQuery wrappingQuery() {
  return {{std::string(SoftwareSealer::wrappingService), std::string(SoftwareSealer::wrappingAccount), false, false},
          std::nullopt};
}

TEST(SecretServiceProcesses, ItemsSurviveTheProcessThatWroteThem) {
  desktop();
  EXPECT_EQ(run({"store", "org.velunor.test.survive", "00ff10"}), "done");
  EXPECT_EQ(run({"load", "org.velunor.test.survive"}), "data 00ff10");
  EXPECT_EQ(run({"store", "org.velunor.test.survive", "abcdef"}), "done");
  EXPECT_EQ(run({"load", "org.velunor.test.survive"}), "data abcdef");
  EXPECT_EQ(run({"load", "org.velunor.test.never-written"}), "none");
}

TEST(SecretServiceProcesses, TheDeviceKeySignsTheSameAfterARestart) {
  const std::string service = "org.velunor.test.restart";
  const auto publicKey = unhex(afterWord(run({"enrol", service}), "public"));
  ASSERT_EQ(publicKey.size(), 65u);
  const Bytes message{'P', 'O', 'S', 'T', ' ', '/', 'v', '1'};
  for (int restart = 0; restart < 2; ++restart) {
    const auto signature = unhex(afterWord(run({"sign", service, hex(message)}), "signature"));
    EXPECT_TRUE(verifies(publicKey, message, signature)) << "restart " << restart;
  }

  // Without its wrapping key the sealed key is gone for good:
  // unrecoverable, which makes the device enrol again.
  SecretServiceStore secrets;
  ASSERT_TRUE(secrets.erase(wrappingQuery(), MayAsk::no));
  EXPECT_EQ(run({"sign", service, hex(message)}), "failure unrecoverable");
  // A new key makes a new wrapping key, under which the old sealed blob
  // never opens again.
  const auto stale = run({"load", service});
  const auto renewed = unhex(afterWord(run({"enrol", service}), "public"));
  ASSERT_EQ(renewed.size(), 65u);
  EXPECT_NE(renewed, publicKey);
  const auto old = SoftwareSealer(secrets).restore(unhex(afterWord(stale, "data")));
  ASSERT_FALSE(old.has_value());
  EXPECT_EQ(old.error(), VelunorShellSupport::DeviceKeySealerFailure::unrecoverable);
  EXPECT_TRUE(verifies(renewed, message, unhex(afterWord(run({"sign", service, hex(message)}), "signature"))));
}

TEST(SecretServiceProcesses, WithoutASecretServiceTheItemFailsAndNoKeyIsSealed) {
  // The accessibility bus is a bus on which no Secret Service runs.
  auto environment = Child::sessionEnvironment();
  environment["DBUS_SESSION_BUS_ADDRESS"] = desktop().accessibilityBusAddress();
  Child child({"load", "org.velunor.test.no-service"}, environment);
  EXPECT_EQ(child.next(), "failure storage");
  Child enrol({"enrol", "org.velunor.test.no-service"}, environment);
  EXPECT_EQ(enrol.next(), "failure unavailable");
}

// One process that uses the keyring in one desktop session after another
// (as the release-to-write benchmark runs its sessions): the end of a
// session's bus ends the process's connection to it and nothing else, and
// the next session's keyring is reached.
TEST(SecretServiceProcesses, OneProcessUsesTheKeyringOfOneSessionAfterAnother) {
  Child child({"sessions", "org.velunor.test.sessions", "3"});
  // Each session's item is "s" and its number: 73 and 30, 31, 32.
  for (const std::string index : {"0", "1", "2"}) EXPECT_EQ(child.next(), "session " + index + " data 733" + index);
}

// Kills the child in the middle of its key writes, at a different moment
// each round: the item holds the key written before or the one being
// written, and it always opens. The kill's moment repeats every eight
// rounds: sixteen, each moment twice, keep the cost small; the same test
// with VELUNOR_KILL_ROUNDS=200 is the longer run by hand.
TEST(SecretServiceProcesses, AKillDuringAKeyWriteLeavesTheOldKeyOrTheNew) {
  const std::string service = "org.velunor.test.killed";
  auto previous = afterWord(run({"enrol", service}), "public");
  ASSERT_EQ(previous.size(), 130u);
  const char* asked = std::getenv("VELUNOR_KILL_ROUNDS");
  const int rounds = asked != nullptr ? std::atoi(asked) : 16;
  SecretServiceStore secrets;
  const VelunorIntegrations::KeyringItemStore item(secrets, service, "device");
  const SoftwareSealer sealer(secrets);
  for (int round = 0; round < rounds; ++round) {
    Child child({"rewrite", service});
    std::vector<std::string> written;
    std::string writing;
    // Round r kills after r % 4 finished writes, and either just after a
    // write began or just after it ended.
    const int writes = round % 4;
    for (int done = 0; done <= writes; ++done) {
      writing = afterWord(child.next(), "writing");
      ASSERT_EQ(writing.size(), 130u);
      if (done < writes || round % 8 >= 4) {
        ASSERT_EQ(child.next(), "written");
        written.push_back(writing);
      }
    }
    child.kill();
    // On a busy machine the child may have gone on past the line read
    // before the kill landed: the write in flight is the last it began.
    for (const auto& line : child.rest()) {
      if (line == "written") {
        written.push_back(writing);
      } else {
        writing = afterWord(line, "writing");
      }
    }
    const auto sealed = item.load(1 << 16);
    ASSERT_TRUE(sealed && *sealed) << "round " << round;
    const auto key = sealer.restore((*sealed)->bytes());
    ASSERT_TRUE(key.has_value()) << "round " << round;
    const auto now = hex((*key)->public_().x963Representation);
    const auto& old = written.empty() ? previous : written.back();
    EXPECT_TRUE(now == old || now == writing) << "round " << round;
    previous = now;
  }
}

// Whether any of the patterns appears in the process's writable memory (as
// a core dump would hold it). The sanitizers' shadow memory, mappings of a
// gigabyte and more, holds no program bytes and is skipped. Each mapping is
// read a window at a time into one buffer, each window after the first
// starting with the last bytes of the one before (the longest pattern less
// one), so that a pattern across two windows is found too.
std::vector<bool> inMemory(pid_t pid, const std::vector<Bytes>& patterns) {
  std::vector<bool> found(patterns.size(), false);
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  const int memory = ::open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(memory, 0);
  std::size_t longest = 1;
  for (const auto& pattern : patterns) longest = std::max(longest, pattern.size());
  constexpr std::size_t window = std::size_t{4} << 20;
  Bytes chunk(longest - 1 + window);
  std::string line;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::string range, permissions;
    fields >> range >> permissions;
    if (permissions.size() < 2 || permissions[0] != 'r' || permissions[1] != 'w') continue;
    const auto dash = range.find('-');
    const auto start = std::stoull(range.substr(0, dash), nullptr, 16);
    const auto end = std::stoull(range.substr(dash + 1), nullptr, 16);
    if (end - start >= (1ull << 30)) continue;
    std::size_t kept = 0;
    for (auto at = start; at < end;) {
      const auto wanted = static_cast<std::size_t>(std::min<unsigned long long>(window, end - at));
      const auto got = ::pread(memory, chunk.data() + kept, wanted, static_cast<off_t>(at));
      if (got <= 0) break;
      const std::size_t held = kept + static_cast<std::size_t>(got);
      for (std::size_t i = 0; i < patterns.size(); ++i) {
        if (!found[i] && ::memmem(chunk.data(), held, patterns[i].data(), patterns[i].size()) != nullptr) {
          found[i] = true;
        }
      }
      kept = std::min(held, longest - 1);
      std::memmove(chunk.data(), chunk.data() + held - kept, kept);
      at += static_cast<unsigned long long>(got);
    }
  }
  ::close(memory);
  return found;
}

// The private scalar inside a sealed key, opened here with the wrapping key
// as the sealer opens it.
Bytes privateScalar(const Bytes& wrapping, const Bytes& sealed) {
  constexpr std::size_t nonce = 12, tag = 16;
  Bytes plain(sealed.size() - 1 - nonce - tag);
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  int length = 0;
  Bytes tagBytes(sealed.end() - tag, sealed.end());
  const bool open = EVP_DecryptInit_ex(context, EVP_aes_256_gcm(), nullptr, wrapping.data(), sealed.data() + 1) == 1 &&
                    EVP_DecryptUpdate(context, nullptr, &length, sealed.data(), 1) == 1 &&
                    EVP_DecryptUpdate(context, plain.data(), &length, sealed.data() + 1 + nonce,
                                      static_cast<int>(plain.size())) == 1 &&
                    EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, tag, tagBytes.data()) == 1 &&
                    EVP_DecryptFinal_ex(context, plain.data() + length, &length) == 1;
  EVP_CIPHER_CTX_free(context);
  if (!open) return {};
  const unsigned char* cursor = plain.data();
  EVP_PKEY* key = d2i_AutoPrivateKey(nullptr, &cursor, static_cast<long>(plain.size()));
  BIGNUM* scalar = nullptr;
  Bytes out(32);
  if (key == nullptr || EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_PRIV_KEY, &scalar) != 1) return {};
  BN_bn2binpad(scalar, out.data(), 32);
  BN_clear_free(scalar);
  EVP_PKEY_free(key);
  return out;
}

TEST(SecretServiceProcesses, NoPlaintextKeyStaysInMemoryAfterUse) {
  const std::string service = "org.velunor.test.memory";
  ASSERT_EQ(afterWord(run({"enrol", service}), "public").size(), 130u);
  SecretServiceStore secrets;
  const auto wrapping = secrets.find(wrappingQuery(), 1, true, MayAsk::no);
  ASSERT_TRUE(wrapping && !wrapping->empty() && wrapping->front().secret);
  const auto wrappingKey = wrapping->front().secret->copy();
  const auto sealed = unhex(afterWord(run({"load", service}), "data"));
  const auto scalar = privateScalar(wrappingKey, sealed);
  ASSERT_EQ(scalar.size(), 32u);
  // The search finds a key where one is: this process holds it now.
  EXPECT_TRUE(inMemory(::getpid(), {scalar})[0]);

  Child child({"hold", service});
  ASSERT_EQ(child.next(), "used");
  // The service's name is in the child's memory: the search sees its
  // memory at all.
  // The scalar is searched for as bytes (a DER or a buffer) and in the
  // little-endian order of a big number's words in memory. The allocator
  // writes its own bookkeeping over the first bytes of a block it is given
  // back (8 under the sanitizer, 16 without), so a copy at the start of a
  // freed block is searched for by its last 24 bytes too: whole, it shows
  // only when the bookkeeping happens to leave its first bytes as they were
  // (under the sanitizer, a DER's copy whose scalar starts with a zero
  // byte: one key in 256).
  const Bytes reversed(scalar.rbegin(), scalar.rend());
  const auto lastBytes = [](const Bytes& bytes) { return Bytes(bytes.end() - 24, bytes.end()); };
  const auto found = inMemory(child.pid(), {Bytes(service.begin(), service.end()), scalar, reversed, wrappingKey,
                                            lastBytes(scalar), lastBytes(reversed), lastBytes(wrappingKey)});
  EXPECT_TRUE(found[0]);
  EXPECT_FALSE(found[1]) << "the private key";
  EXPECT_FALSE(found[2]) << "the private key as a number";
  EXPECT_FALSE(found[3]) << "the wrapping key";
  EXPECT_FALSE(found[4]) << "the private key at the start of a freed block";
  EXPECT_FALSE(found[5]) << "the private key as a number at the start of a freed block";
  EXPECT_FALSE(found[6]) << "the wrapping key at the start of a freed block";
}

}  // namespace
}  // namespace VelunorPlatform::Linux::tests
