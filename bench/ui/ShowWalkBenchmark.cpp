// Walks the operator through the show for many seeds and prints the first seed and step at which a
// screen disagreed with the controller or moved though nothing was performed, or undoing everything
// did not give back the document; and
// how long a step takes. Arguments: the number of seeds (100), the steps of each walk (80), the
// first seed (1).
#include "ShowWalk.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const int seeds = argc > 1 ? std::atoi(argv[1]) : 100;
    const int steps = argc > 2 ? std::atoi(argv[2]) : 80;
    const std::uint32_t first = argc > 3 ? std::uint32_t(std::atol(argv[3])) : 1;
    const auto started = std::chrono::steady_clock::now();
    long walked = 0;
    for (std::uint32_t seed = first; seed < first + std::uint32_t(seeds); ++seed) {
        tandrel::test::ShowWalk walk(seed);
        std::optional<std::string> wrong = walk.started();
        int step = 0;
        for (; !wrong && step < steps; ++step, ++walked)
            wrong = walk.step();
        if (!wrong)
            wrong = walk.undoEverything();
        if (wrong) {
            std::printf("seed %u fails at step %d:\n%s\nactions:\n%s", seed, step, wrong->c_str(),
                        walk.log().c_str());
            return 1;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("%d seeds of %d steps agree; %.1f ms a step\n", seeds, steps,
                1000 * seconds / double(walked));
    return 0;
}
