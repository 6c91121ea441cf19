// The doctor's readings that need no browser: a ping's answer, the kernel's socket table,
// Flatpak's key files and the flatpak-spawn wrapper.
#include "register/doctor.h"

#include <gtest/gtest.h>

#include "protocol/version.h"
#include "register/sandboxes.h"
#include "tool_os/listening_port.h"

namespace quarn::reg {
namespace {

std::string framed(const std::string& body) {
  const auto n = body.size();
  return std::string{static_cast<char>(n & 0xFF), static_cast<char>(n >> 8 & 0xFF), '\0', '\0'} +
         body;
}

TEST(Doctor, JudgesTheAnswerToPing) {
  const std::string ours = protocol::kHostVersion;
  struct Case {
    std::string output;
    PingVerdict verdict;
    std::string version;
  };
  const Case cases[] = {
      {framed(R"({"data":{"installed":true,"version":")" + ours + R"("},"ok":true})"),
       PingVerdict::kHost, ours},
      {framed(R"({"ok":true,"data":{"version":"1.9.0","installed":true}})"),
       PingVerdict::kOtherVersion, "1.9.0"},
      // cat hands the request back; a frame cut short; one byte too many; a failure reply.
      {framed(R"({"cmd":"ping"})"), PingVerdict::kNotTheHost, ""},
      {framed(R"({"data":{"installed":true,"version":"2"},"ok":true})").substr(0, 20),
       PingVerdict::kNotTheHost, ""},
      {framed(R"({"data":{"installed":true,"version":"2"},"ok":true})") + "x",
       PingVerdict::kNotTheHost, ""},
      {framed(R"({"error":"x","ok":false})"), PingVerdict::kNotTheHost, ""},
      {framed(R"({"data":{"installed":"yes","version":"2"},"ok":true})"), PingVerdict::kNotTheHost,
       ""},
      {framed(R"({"data":{"installed":true,"version":2},"ok":true})"), PingVerdict::kNotTheHost,
       ""},
      {"", PingVerdict::kNotTheHost, ""},
      {"usage: something\n", PingVerdict::kNotTheHost, ""},
  };
  for (const auto& c : cases) {
    std::string version;
    EXPECT_EQ(judge_ping_reply(c.output, version), c.verdict) << c.output;
    EXPECT_EQ(version, c.version) << c.output;
  }
}

TEST(Doctor, ReadsWhoListensFromTheSocketTable) {
  // Port 0x9C40 = 40000: listened on by uid 1000 on 127.0.0.1 and by 1001 on every address; a
  // connection (state 01) of uid 1002 and a listener on another address of uid 1003 do not count.
  const std::string tcp =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
      "timeout inode\n"
      "   0: 0100007F:9C40 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        "
      "0 1 1 0000000000000000 100 0 0 10 0\n"
      "   1: 00000000:9C40 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1001        "
      "0 2 1 0000000000000000 100 0 0 10 0\n"
      "   2: 0100007F:9C40 0100007F:D431 01 00000000:00000000 00:00000000 00000000  1002        "
      "0 3 1 0000000000000000 20 4 30 10 -1\n"
      "   3: 0200A8C0:9C40 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1003        "
      "0 4 1 0000000000000000 100 0 0 10 0\n";
  EXPECT_EQ(os::listening_uids(tcp, 40000), (std::vector<unsigned>{1000, 1001}));
  EXPECT_TRUE(os::listening_uids(tcp, 40001).empty());
  const std::string tcp6 =
      "  sl  local_address                         remote_address                        st "
      "tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
      "   0: 00000000000000000000000000000000:9C40 00000000000000000000000000000000:0000 0A "
      "00000000:00000000 00:00000000 00000000   999        0 5 1 0000000000000000 100 0 0 10 0\n"
      "   1: 00000000000000000000000001000000:9C40 00000000000000000000000000000000:0000 0A "
      "00000000:00000000 00:00000000 00000000   998        0 6 1 0000000000000000 100 0 0 10 0\n";
  // The IPv6 wildcard takes IPv4 connections too; ::1 does not.
  EXPECT_EQ(os::listening_uids(tcp6, 40000), (std::vector<unsigned>{999}));
}

TEST(Doctor, FlatpakKeyFilesLaterOnesWin) {
  const std::string metadata =
      "[Application]\nname=org.mozilla.firefox\n\n[Session Bus Policy]\n"
      "org.freedesktop.FileManager1=talk\norg.freedesktop.NativeMessagingProxy=talk\n";
  const std::string revoked = "[Session Bus Policy]\norg.freedesktop.NativeMessagingProxy=none\n";
  const std::string other_section = "[System Bus Policy]\norg.freedesktop.Flatpak=talk\n";
  EXPECT_TRUE(session_bus_allows({metadata}, kProxyBusName));
  EXPECT_FALSE(session_bus_allows({metadata, revoked}, kProxyBusName));
  EXPECT_FALSE(session_bus_allows({metadata}, kFlatpakBusName));
  EXPECT_FALSE(session_bus_allows({other_section}, kFlatpakBusName));
  EXPECT_TRUE(session_bus_allows({"[Session Bus Policy]\r\norg.freedesktop.Flatpak=own\r\n"},
                                 kFlatpakBusName));
}

TEST(Doctor, TheWrapperNamesItsHostAndNothingElse) {
  for (const std::string host : {"/usr/libexec/quarn/quarn-host", "/home/o'neil/q h/quarn-host"}) {
    const std::string text = flatpak_wrapper_text(host);
    EXPECT_EQ(host_of_wrapper(text), host) << text;
  }
  std::string changed = flatpak_wrapper_text("/h");
  changed.replace(changed.find("/h"), 2, "/h' ; rm -rf ~ '");
  EXPECT_EQ(host_of_wrapper(changed), std::nullopt);
  EXPECT_EQ(host_of_wrapper("#!/bin/sh\nexec /usr/bin/true\n"), std::nullopt);
}

}  // namespace
}  // namespace quarn::reg
