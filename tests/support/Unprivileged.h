// Runs a stretch of a test as the unprivileged account when the tests run as
// root (as CI does), so that file permissions apply to it; restores root after.
#pragma once

#include <unistd.h>

namespace zelvo::testing {

class Unprivileged {
 public:
  static constexpr uid_t kNobody = 65534;
  Unprivileged() : wasRoot_(::geteuid() == 0) {
    if (wasRoot_) ok_ = ::setegid(kNobody) == 0 && ::seteuid(kNobody) == 0;
  }
  ~Unprivileged() {
    if (wasRoot_) {
      (void)::seteuid(0);
      (void)::setegid(0);
    }
  }
  Unprivileged(const Unprivileged&) = delete;
  Unprivileged& operator=(const Unprivileged&) = delete;
  // False when root could not give up its rights: the test cannot show anything then.
  bool Ok() const { return ok_; }

 private:
  bool wasRoot_;
  bool ok_ = true;
};

}  // namespace zelvo::testing
