// unwrap_hybrid_key: the final key of a version-2 vault (ML-KEM-1024 + password key, HKDF-SHA256).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/result.h"
#include "crypto/keys.h"
#include "crypto/mlkem.h"

namespace quarn::crypto {

// Why a final key could not be had, in the order the checks are made.
enum class HybridKeyError {
  kWrappedKeyRejected,  // the wrapped KEM secret key does not open under the password key
  kSecretKeyCorrupt,    // it opens, but not to a secret key's 3168 bytes
  kCiphertextCorrupt,   // the KEM ciphertext is not 1568 bytes long
};

// The operation's own texts for its errors. The unlock command shows none of them: every failure
// of the unwrap is "Mot de passe incorrect." to the user.
inline constexpr std::string_view kWrappedKeyRejected =
    "Mot de passe incorrect ou coffre corrompu.";
inline constexpr std::string_view kSecretKeyCorrupt = "Clé secrète Quarn corrompue.";
inline constexpr std::string_view kCiphertextCorrupt = "Ciphertext Quarn corrompu.";

// The text of `error`, one of the three above.
std::string_view hybrid_key_error_text(HybridKeyError error);

// Opens the wrapped KEM secret key with the password key, decapsulates the KEM ciphertext, and
// derives the final key = HKDF-SHA256(ikm = password key ‖ shared secret, no salt,
// info = "QuarnVault-v2-final-key", 32 bytes). Every intermediate secret is wiped before it
// returns.
Result<SymmetricKey, HybridKeyError> unwrap_hybrid_key(
    const SymmetricKey& password_key, std::span<const std::uint8_t> kem_ciphertext,
    std::span<const std::uint8_t> wrapped_secret_key, const Nonce& secret_key_nonce);

}  // namespace quarn::crypto
