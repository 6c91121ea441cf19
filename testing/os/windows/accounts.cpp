// Accounts on Windows: none that a test can name or act as, so the tests that need one skip.
#include "testing/os/accounts.h"

namespace quarn::test {

bool is_superuser() { return false; }

// Files and sockets belong to the account that made them; a test cannot lend them to another.
bool as_owner(int, const std::function<void()>&) { return false; }

std::optional<Account> find_account(const std::string&) { return std::nullopt; }

std::optional<Account> current_account() { return std::nullopt; }

std::optional<int> unknown_user_id() { return std::nullopt; }

}  // namespace quarn::test
