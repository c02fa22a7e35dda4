#pragma once
// A test aid for the players' lock: what a worker step stalled in a network read looks like
// from outside.
#include "audio/dsmixer.h"

#include <chrono>
#include <future>
#include <thread>

namespace kavro::test {

// Holds a player's lock on a thread of its own, as a worker step stalled in a read would, until
// it goes out of scope.
class LockHolder {
public:
    explicit LockHolder(TcbDSMixerChannel* ch) {
        std::promise<void> held;
        std::future<void> isHeld = held.get_future();
        m_thread = std::thread([this, ch, &held] {
            auto lock = ch->HoldLockForTest();
            held.set_value();
            // Let go in the end even if the code under test waits for the lock without bound,
            // so that such a fault fails the test instead of hanging it.
            m_release.get_future().wait_for(std::chrono::seconds(10));
        });
        isHeld.wait();
    }
    ~LockHolder() {
        m_release.set_value();
        m_thread.join();
    }

private:
    std::promise<void> m_release;
    std::thread m_thread;
};

}  // namespace kavro::test
