// unwrap_hybrid_key: the final key of a version-2 vault (ML-KEM-1024 + password key, HKDF-SHA256).
#pragma once

#include <cstdint>
#include <span>

#include "base/result.h"
#include "crypto/keys.h"
#include "crypto/mlkem.h"

namespace quarn::crypto {

// Why a final key could not be had, in the order the checks are made. The unlock command turns
// every one of them into "Mot de passe incorrect." for the user; the operation's own texts for
// them are given beside each.
enum class HybridKeyError {
  // "Mot de passe incorrect ou coffre corrompu.": the wrapped KEM secret key does not open under
  // the password key
  kWrappedKeyRejected,
  // "Clé secrète Quarn corrompue.": it opens, but not to a secret key's 3168 bytes
  kSecretKeyCorrupt,
  // "Ciphertext Quarn corrompu.": the KEM ciphertext is not 1568 bytes long
  kCiphertextCorrupt,
};

// Opens the wrapped KEM secret key with the password key, decapsulates the KEM ciphertext, and
// derives the final key = HKDF-SHA256(ikm = password key ‖ shared secret, no salt,
// info = "QuarnVault-v2-final-key", 32 bytes). Every intermediate secret is wiped before it
// returns.
Result<SymmetricKey, HybridKeyError> unwrap_hybrid_key(
    const SymmetricKey& password_key, std::span<const std::uint8_t> kem_ciphertext,
    std::span<const std::uint8_t> wrapped_secret_key, const Nonce& secret_key_nonce);

}  // namespace quarn::crypto
