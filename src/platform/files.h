// Files: the metadata query that serves as existence test, and whole-file reads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "base/result.h"
#include "base/system.h"

namespace quarn::platform {

// As System::query_path.
Result<FileInfo, OsError> query_path(std::string_view path);

// As System::read_file.
Result<SecretBytes, OsError> read_file(std::string_view path, std::uint64_t max_size);

// The system's own text for an error code, as the system gives it (a line end included, on
// Windows). Each system's files.cpp.
std::string system_error_text(int code);

// As System::describe: system_error_text without its trailing white space.
std::string error_description(int code);

}  // namespace quarn::platform
