// Files: the part that is the same on every system.
#include "platform/files.h"

namespace quarn::platform {

std::string error_description(int code) {
  std::string text = system_error_text(code);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' ||
                           text.back() == '\t')) {
    text.pop_back();
  }
  return text;
}

}  // namespace quarn::platform
