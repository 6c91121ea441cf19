// unwrap_hybrid_key: open the KEM secret key, decapsulate, combine with HKDF-SHA256.
#include "crypto/hybrid_key.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "base/bytes.h"
#include "base/secret_array.h"
#include "crypto/hkdf.h"
#include "crypto/mlkem.h"
#include "crypto/sealed.h"

namespace quarn::crypto {
namespace {

// HKDF info: the label's 23 bytes, without terminator.
constexpr std::string_view kFinalKeyLabel = "QuarnVault-v2-final-key";
static_assert(kFinalKeyLabel.size() == 23);

}  // namespace

Result<SymmetricKey, HybridKeyError> unwrap_hybrid_key(
    const SymmetricKey& password_key, std::span<const std::uint8_t> kem_ciphertext,
    std::span<const std::uint8_t> wrapped_secret_key, const Nonce& secret_key_nonce) {
  // The wrapped key is opened and its length checked before the ciphertext's length is looked
  // at, so a wrong password is reported as such whatever the rest of the file holds.
  KemSecretKey secret_key;
  {
    const auto opened = decrypt_sealed(password_key, secret_key_nonce, wrapped_secret_key);
    if (!opened) return fail(HybridKeyError::kWrappedKeyRejected);
    if (opened.value().size() != kKemSecretKeySize) {
      return fail(HybridKeyError::kSecretKeyCorrupt);
    }
    std::copy(opened.value().begin(), opened.value().end(), secret_key.bytes.begin());
  }  // The opened secret key's buffer is wiped here, as soon as its bytes are copied out.
  if (kem_ciphertext.size() != kKemCiphertextSize) return fail(HybridKeyError::kCiphertextCorrupt);

  SymmetricKey final_key;
  {
    // Input keying material: password key at 0..31, shared secret at 32..63.
    SecretArray<kKeySize + kKemSharedSecretSize> ikm;
    {
      const KemSharedSecret shared =
          kem_decapsulate(kem_ciphertext.first<kKemCiphertextSize>(), secret_key.bytes);
      std::copy(password_key.bytes.begin(), password_key.bytes.end(), ikm.bytes.begin());
      std::copy(shared.bytes.begin(), shared.bytes.end(), ikm.bytes.begin() + kKeySize);
    }
    // No salt: HMAC pads the empty salt to the 32 zero bytes of the default.
    const auto derived = hkdf_sha256(ikm.bytes, {}, bytes_of(kFinalKeyLabel), final_key.bytes);
    if (!derived) std::abort();  // 32 bytes is always a valid HKDF-SHA256 output length
  }  // The 64-byte HKDF input is wiped here, before the final key is returned.
  return final_key;
}

}  // namespace quarn::crypto
