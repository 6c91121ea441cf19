// aes_256_gcm_open through CNG's AES in GCM chaining mode.
#include "crypto/aes_gcm.h"

#include "crypto/cng/providers.h"

namespace quarn::crypto {
namespace {

constexpr NTSTATUS kSuccess = 0;

}  // namespace

bool aes_256_gcm_open(const SymmetricKey& key, const Nonce& nonce,
                      std::span<const std::uint8_t> ciphertext,
                      std::span<const std::uint8_t, kTagSize> tag,
                      std::span<std::uint8_t> plaintext) {
  const CngKey cng_key(aes_gcm_provider(), key.bytes.data(), static_cast<ULONG>(key.bytes.size()));
  BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info;
  BCRYPT_INIT_AUTH_MODE_INFO(info);
  info.pbNonce = const_cast<PUCHAR>(nonce.data());
  info.cbNonce = static_cast<ULONG>(nonce.size());
  info.pbTag = const_cast<PUCHAR>(tag.data());
  info.cbTag = static_cast<ULONG>(tag.size());

  // CNG verifies the tag in the same call, comparing in constant time.
  ULONG written = 0;
  UCHAR no_output = 0;
  const NTSTATUS status = BCryptDecrypt(cng_key.get(), const_cast<PUCHAR>(ciphertext.data()),
                                        static_cast<ULONG>(ciphertext.size()), &info, nullptr, 0,
                                        ciphertext.empty() ? &no_output : plaintext.data(),
                                        static_cast<ULONG>(ciphertext.size()), &written, 0);
  // STATUS_AUTH_TAG_MISMATCH and every other failure alike: the string does not open.
  return status == kSuccess && written == ciphertext.size();
}

}  // namespace quarn::crypto
