#pragma once
// A task's progress as the task reports it, from any thread: the fraction completed (0 to 1), or no
// measure at all (indeterminate), and whether it has finished. Observers run on the reporting
// thread after each change, while their token is kept.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace tandrel {

class Progress : public std::enable_shared_from_this<Progress> {
public:
    struct State {
        double fractionCompleted = 0;
        bool indeterminate = false;
        bool finished = false;
    };

    State state() const;
    // Clamped to 0...1; a measured fraction ends indeterminacy.
    void setFractionCompleted(double fraction);
    void setIndeterminate(bool indeterminate);
    void finish();

    class Observation {
    public:
        Observation() = default;
        Observation(std::weak_ptr<Progress> progress, std::uint64_t id)
            : progress_(std::move(progress)), id_(id) {}
        Observation(Observation&& other) noexcept;
        Observation& operator=(Observation&& other) noexcept;
        ~Observation();

    private:
        void release();
        std::weak_ptr<Progress> progress_;
        std::uint64_t id_ = 0;
    };
    [[nodiscard]] Observation observe(std::function<void()> changed);

private:
    void changed(State next);

    mutable std::mutex mutex_;
    State state_;
    std::uint64_t nextObserver_ = 1;
    std::map<std::uint64_t, std::shared_ptr<std::function<void()>>> observers_;
};

} // namespace tandrel
