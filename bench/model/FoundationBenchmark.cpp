// What the model pays per edit: one state change climbing layer -> slide -> composition with N
// observers listening, and one notification delivered to N observers.

#include "model/foundation/ScopedObserver.h"
#include "support/StateTree.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace tandrel {
namespace {

std::vector<ScopedObserver> observeEverySender(std::string_view name, int count, int& deliveries) {
    std::vector<ScopedObserver> observers;
    for (int i = 0; i < count; ++i)
        observers.emplace_back(std::string(name), nullptr,
                               [&deliveries](const Notification&) { ++deliveries; });
    return observers;
}

void StateChangeClimb(benchmark::State& state) {
    auto composition = std::make_shared<TreeComposition>();
    TreeLayer& layer = composition->addSlide("S").addLayer("L");
    int deliveries = 0;
    auto observers =
        observeEverySender(stateDidChangeNotification, static_cast<int>(state.range(0)), deliveries);
    double alpha = 0;
    for (auto _ : state)
        layer.modifyNew([&](LayerRecord& change) { change.alpha = alpha += 0.001; });
    state.counters["deliveries/edit"] = benchmark::Counter(double(deliveries) / double(state.iterations()));
}
BENCHMARK(StateChangeClimb)->Arg(0)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);

void PostNotification(benchmark::State& state) {
    NotificationCenter center;
    int deliveries = 0;
    std::vector<ObserverToken> tokens;
    for (int i = 0; i < state.range(0); ++i)
        tokens.push_back(
            center.addObserver("changed", nullptr, [&deliveries](const Notification&) { ++deliveries; }));
    for (auto _ : state)
        center.post("changed", &center);
    state.SetItemsProcessed(deliveries);
}
BENCHMARK(PostNotification)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);

// Each observer listens to its own sender: posting scans the name's list and delivers once.
void PostNotificationToOneOfMany(benchmark::State& state) {
    NotificationCenter center;
    std::vector<int> senders(state.range(0));
    int deliveries = 0;
    std::vector<ObserverToken> tokens;
    for (const int& sender : senders)
        tokens.push_back(
            center.addObserver("changed", &sender, [&deliveries](const Notification&) { ++deliveries; }));
    for (auto _ : state)
        center.post("changed", &senders.back());
    benchmark::DoNotOptimize(deliveries);
}
BENCHMARK(PostNotificationToOneOfMany)->Arg(10)->Arg(100)->Arg(1000);

} // namespace
} // namespace tandrel
