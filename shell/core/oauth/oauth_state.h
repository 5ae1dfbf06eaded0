#pragma once
// The PKCE code verifier of the latest browser sign-in, guarded by a mutex.
#include <mutex>
#include <optional>
#include <string>

namespace tessel {

class OAuthState {
 public:
  void set_verifier(std::string v) {
    std::lock_guard lock(mu_);
    verifier_ = std::move(v);
  }
  std::optional<std::string> verifier() const {
    std::lock_guard lock(mu_);
    return verifier_;
  }
  void clear() {
    std::lock_guard lock(mu_);
    verifier_.reset();
  }

 private:
  mutable std::mutex mu_;
  std::optional<std::string> verifier_;
};

}  // namespace tessel
