// Accounts over the password database, and the file-system user id of the calling thread.
#include "testing/os/accounts.h"

#include <pwd.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/fsuid.h>
#endif

namespace quarn::test {

bool is_superuser() { return ::geteuid() == 0; }

bool as_owner(int uid, const std::function<void()>& make) {
#if defined(__linux__)
  if (!is_superuser()) return false;
  const auto wanted = static_cast<uid_t>(uid);
  const int before = ::setfsuid(wanted);
  // setfsuid answers with the id it found, so a second call tells whether the first one took.
  if (static_cast<uid_t>(::setfsuid(wanted)) != wanted) {
    (void)::setfsuid(static_cast<uid_t>(before));
    return false;
  }
  make();
  (void)::setfsuid(static_cast<uid_t>(before));
  return true;
#else
  (void)uid;
  (void)make;
  return false;
#endif
}

std::optional<Account> find_account(const std::string& name) {
  const passwd* entry = ::getpwnam(name.c_str());
  if (entry == nullptr) return std::nullopt;
  return Account{static_cast<int>(entry->pw_uid), entry->pw_dir ? entry->pw_dir : ""};
}

std::optional<Account> current_account() {
  const passwd* entry = ::getpwuid(::getuid());
  if (entry == nullptr) return std::nullopt;
  return Account{static_cast<int>(entry->pw_uid), entry->pw_dir ? entry->pw_dir : ""};
}

std::optional<int> unknown_user_id() {
  for (uid_t id = 54321; id < 54400; ++id) {
    if (::getpwuid(id) == nullptr) return static_cast<int>(id);
  }
  return std::nullopt;
}

}  // namespace quarn::test
