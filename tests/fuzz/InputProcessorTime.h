#pragma once
// The time limit of one fuzz input, on the processor time the fuzzing thread spends on it: a loaded
// machine stretches an input's wall time many times over, but not the work it costs. An input that
// takes longer is a denial of service: the process aborts, and libFuzzer keeps the input as a crash.
// TANDREL_FUZZ_INPUT_SECONDS sets the limit (5 s by default); libFuzzer's own limit, on wall time,
// is left far wider, for an input that blocks without working.
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace tandrel::fuzz {

// Held for as long as the fuzzing thread works on one input.
class InputProcessorTime {
public:
    InputProcessorTime() {
        const itimerspec limit{{}, {limitSeconds(), 0}};
        timer_settime(timer(), 0, &limit, nullptr);
    }
    ~InputProcessorTime() {
        const itimerspec off{};
        timer_settime(timer(), 0, &off, nullptr);
    }
    InputProcessorTime(const InputProcessorTime&) = delete;
    InputProcessorTime& operator=(const InputProcessorTime&) = delete;

private:
    static time_t limitSeconds() {
        static const time_t seconds = [] {
            const char* set = std::getenv("TANDREL_FUZZ_INPUT_SECONDS");
            const long value = set ? std::atol(set) : 0;
            return time_t(value > 0 ? value : 5);
        }();
        return seconds;
    }

    static void exceeded(int) {
        static constexpr char message[] = "fuzz: the input took more than its processor time\n";
        (void)::write(STDERR_FILENO, message, sizeof message - 1);
        std::abort();
    }

    // A timer on the processor time of the thread that first makes it, the fuzzing thread.
    static timer_t timer() {
        static const timer_t made = [] {
            std::signal(SIGXCPU, exceeded);
            sigevent event{};
            event.sigev_notify = SIGEV_SIGNAL;
            event.sigev_signo = SIGXCPU;
            timer_t id{};
            if (timer_create(CLOCK_THREAD_CPUTIME_ID, &event, &id) != 0)
                std::abort();
            return id;
        }();
        return made;
    }
};

} // namespace tandrel::fuzz
