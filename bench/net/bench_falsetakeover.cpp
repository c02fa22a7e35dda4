// False takeovers of a backup whose main never fails, over a link that loses datagrams: 24
// simulated hours of polls and answers through a seeded lossy channel at 1 % and 5 % loss, for
// the takeover rule in use (poll every 250 ms, take over after 2 s without a status) and, for
// comparison, the rule it replaced (poll every second, take over after one unanswered poll).
#include "playout/backupwatch.h"

#include <cstdio>
#include <random>

using namespace kavro;

namespace {

constexpr qint64 kDayMs = 24LL * 3600 * 1000;

// Each datagram (the poll, the answer) is lost with probability `loss`; an answer that arrives
// takes 1..20 ms.
int falseTakeovers(double loss, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::bernoulli_distribution lost(loss);
    std::uniform_int_distribution<int> latency(1, 20);
    int count = 0;
    BackupWatch w;
    w.link();
    w.onStatus(QStringLiteral("|0;1;0;播放;0;0|"), 0);
    for (qint64 t = 0; t < kDayMs; t += BackupWatch::kPollMs) {
        if (w.tick(t) == BackupWatch::Action::TakeOver) {
            ++count;
            // The operator puts the backup back on standby; the day goes on.
            w = BackupWatch{};
            w.link();
            w.onStatus(QStringLiteral("|0;1;0;播放;0;0|"), t);
            continue;
        }
        if (!lost(rng) && !lost(rng))
            w.onStatus(QStringLiteral("|0;1;0;播放;0;0|"), t + latency(rng));
    }
    return count;
}

// The rule it replaced: a poll each second; a tick that finds the last poll unanswered takes
// over.
int falseTakeoversOldRule(double loss, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::bernoulli_distribution lost(loss);
    int count = 0;
    bool answered = true;
    for (qint64 t = 0; t < kDayMs; t += 1000) {
        if (!answered) {
            ++count;
            answered = true;
            continue;
        }
        answered = !lost(rng) && !lost(rng);
    }
    return count;
}

}  // namespace

int main() {
    std::printf("false_takeovers_1pct: %d\n", falseTakeovers(0.01, 1));
    std::printf("false_takeovers_5pct: %d\n", falseTakeovers(0.05, 5));
    std::printf("false_takeovers_1pct_one_poll_rule: %d\n", falseTakeoversOldRule(0.01, 1));
    std::printf("false_takeovers_5pct_one_poll_rule: %d\n", falseTakeoversOldRule(0.05, 5));
    return 0;
}
