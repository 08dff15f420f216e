#include "host/run/Interrupt.h"

namespace {

volatile std::sig_atomic_t caught = 0;

constexpr int kSignals[2] = {SIGINT, SIGTERM};

extern "C" void note(int signal) {
  caught = signal;
}

}  // namespace

InterruptGuard::InterruptGuard() {
  for (int i = 0; i < 2; ++i) {
    sigaction(kSignals[i], nullptr, &previous_[i]);
    if (previous_[i].sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = note;
    sigemptyset(&action.sa_mask);
    // Restarted, so that no read or write of the run sees EINTR; reset, so that a second signal stops at
    // once.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(kSignals[i], &action, nullptr);
  }
}

InterruptGuard::~InterruptGuard() {
  for (int i = 0; i < 2; ++i) sigaction(kSignals[i], &previous_[i], nullptr);
}

int InterruptGuard::received() {
  return caught;
}

const char* signalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    default:
      return "a signal";
  }
}
