// Tests of the profile folder lookup and of paths within it.
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "testing/environment_guard.h"
#include "testing/os/accounts.h"
#include "testing/os/system_facts.h"
#include "tool_os/environment.h"
#include "tool_os/file_paths.h"

namespace quarn::platform {
namespace {

TEST(ProfileFolder, IsAnExistingAbsoluteFolder) {
  const auto folder = profile_folder();
  ASSERT_TRUE(folder.has_value());
  const std::filesystem::path path = os::file_path(*folder);
  EXPECT_TRUE(path.is_absolute()) << *folder;
  EXPECT_TRUE(std::filesystem::is_directory(path)) << *folder;
#if defined(_WIN32)
  // The system sets USERPROFILE from the same known folder when the user's session starts.
  EXPECT_EQ(folder, os::environment_variable("USERPROFILE"));
#endif
}

TEST(ProfileFolder, TheVariableWhenAbsoluteElseTheAccountDatabase) {
  const std::string variable = test::profile_variable();
  if (variable.empty()) GTEST_SKIP() << "the profile folder comes from no variable here";
  test::EnvironmentGuard environment;
  const auto account = test::current_account();
  const std::optional<std::string> from_account =
      account && !account->home.empty() && account->home.front() == '/'
          ? std::optional<std::string>(account->home)
          : std::nullopt;

  environment.set(variable, "/srv/users/alice");
  EXPECT_EQ(profile_folder(), "/srv/users/alice");
  environment.set(variable, "/");
  EXPECT_EQ(profile_folder(), "/");
  for (const char* unusable : {"", "relative/home", "./home", "~"}) {
    environment.set(variable, unusable);
    EXPECT_EQ(profile_folder(), from_account) << variable << "=" << unusable;
  }
  environment.set(variable, std::nullopt);
  EXPECT_EQ(profile_folder(), from_account);
}

TEST(JoinPath, InsertsOneSeparator) {
  struct Case {
    const char* folder;
    const char* joined;
  };
#if defined(_WIN32)
  const Case cases[] = {{"C:\\Users\\a", "C:\\Users\\a\\.quarn"},
                        {"C:\\Users\\a\\", "C:\\Users\\a\\.quarn"},
                        {"C:/Users/a/", "C:/Users/a/.quarn"},
                        {".", ".\\.quarn"}};
#else
  const Case cases[] = {{"/home/a", "/home/a/.quarn"},
                        {"/home/a/", "/home/a/.quarn"},
                        {"/", "/.quarn"},
                        {".", "./.quarn"}};
#endif
  for (const Case& c : cases) EXPECT_EQ(join_path(c.folder, ".quarn"), c.joined) << c.folder;
}

}  // namespace
}  // namespace quarn::platform
