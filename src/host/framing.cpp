// Framing of both directions over a byte source and a byte sink.
#include "host/framing.h"

#include <string>

#include "base/native_message.h"
#include "json/serialize.h"
#include "protocol/reply.h"

namespace quarn::host {
namespace {

FrameError to_frame_error(const platform::StreamError& e) {
  return e.kind == platform::StreamError::Kind::kEndOfInput
             ? FrameError{FrameError::Kind::kEndOfInput}
             : FrameError{FrameError::Kind::kOs, e.os_code};
}

}  // namespace

Result<SecretBytes, FrameError> read_native_message(const ExactReader& read_exact) {
  LengthPrefix prefix{};
  if (auto r = read_exact(prefix); !r) return fail(to_frame_error(r.error()));
  const std::uint32_t length = decode_length_prefix(prefix);
  if (length > MAX_NATIVE_MESSAGE_LEN) return fail(FrameError{FrameError::Kind::kInvalidData});

  SecretBytes body(length);
  if (length > 0) {
    if (auto r = read_exact(body); !r) return fail(to_frame_error(r.error()));
  }
  return body;
}

SecretString reply_text(const json::Value& reply) {
  const std::size_t size = json::compact_json_size(reply);
  if (size <= protocol::MAX_REPLY_LEN) return json::to_compact_json(reply, size);
  return json::to_compact_json(protocol::reply_too_large(size));
}

Result<Done, platform::StreamError> write_native_message(const json::Value& reply,
                                                         const AllWriter& write_all) {
  const SecretString text = reply_text(reply);
  const LengthPrefix prefix = encode_length_prefix(static_cast<std::uint32_t>(text.size()));
  // Standard output is unbuffered, so the last write is also the flush.
  auto written = write_all(prefix);
  if (written) written = write_all(bytes_of(text));
  return written;
}

}  // namespace quarn::host
