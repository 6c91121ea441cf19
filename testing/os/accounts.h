// Other user accounts, for tests of what another user may see or reach.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace quarn::test {

// True when this process may act as any user (root).
bool is_superuser();

struct Account {
  int uid;
  std::string home;
};

// The account called `name` in the account database.
std::optional<Account> find_account(const std::string& name);

// The account of the user this process runs as; nothing where there is no account database.
std::optional<Account> current_account();

// A user id that the account database does not know.
std::optional<int> unknown_user_id();

// Runs `make` with every file and socket that it creates owned by the user `uid`, then goes back
// (on Linux: the calling thread's file-system user id, which needs root). False, without running
// `make`, where that cannot be done.
bool as_owner(int uid, const std::function<void()>& make);

}  // namespace quarn::test
