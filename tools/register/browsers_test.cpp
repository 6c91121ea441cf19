// The built-in table of locations: every row the tool reads is whole, and each fact has a source.
#include "register/browsers.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

namespace quarn::reg {
namespace {

TEST(Locations, TheTableParsesAndEveryBrowserOfThisSystemIsWhole) {
  ASSERT_TRUE(nlohmann::json::accept(locations_table()));
  const auto& browsers = known_browsers();
  ASSERT_GE(browsers.size(), 7u);
  std::set<std::string> ids;
  for (const auto& b : browsers) {
    SCOPED_TRACE(b.id);
    EXPECT_TRUE(ids.insert(b.id).second) << "two rows for one id";
    EXPECT_FALSE(b.display_name.empty());
    EXPECT_FALSE(b.source.empty());
    EXPECT_FALSE(b.present.empty());
#if defined(_WIN32)
    EXPECT_NE(b.registry_key.find("\\NativeMessagingHosts"), std::string::npos);
#else
    EXPECT_TRUE(b.user_dir.ends_with("NativeMessagingHosts") ||
                b.user_dir.ends_with("native-messaging-hosts"));
    for (const auto& f : b.system_folders) {
      EXPECT_EQ(f.folder.front(), '/');
      EXPECT_FALSE(f.distributions.empty());
    }
    for (const auto& copy : b.sandboxed) {
      EXPECT_FALSE(copy.app.empty());
      // Only a Flatpak reads a manifest inside its sandbox that the tool can write.
      if (!copy.sandbox_folder.empty()) {
        EXPECT_EQ(copy.packaging, Packaging::kFlatpak);
      }
    }
#endif
    EXPECT_EQ(find_browser(b.id), &b);
  }
  EXPECT_EQ(find_browser("netscape"), nullptr);
}

#if !defined(_WIN32)
TEST(Locations, SandboxedFirefoxHasItsRoutes) {
  const Browser* firefox = find_browser("firefox");
  ASSERT_NE(firefox, nullptr);
  ASSERT_EQ(firefox->sandboxed.size(), 2u);
  EXPECT_EQ(data_folder(firefox->sandboxed[0]), "snap/firefox");
  EXPECT_EQ(firefox->sandboxed[0].route, Route::kPortal);
  EXPECT_EQ(data_folder(firefox->sandboxed[1]), ".var/app/org.mozilla.firefox");
  EXPECT_EQ(firefox->sandboxed[1].route, Route::kProxy);
  // Zen reads Firefox's own folder.
  EXPECT_EQ(find_browser("zen")->user_dir, firefox->user_dir);
}
#endif

}  // namespace
}  // namespace quarn::reg
