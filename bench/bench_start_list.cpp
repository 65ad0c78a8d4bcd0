// The GUI-thread time of a scoring-link start list of 2,000 athletes in the main window: parsed and put
// into the names (list, name box, names file) in one step as the link does, against the same athletes
// put in one by one (each a refill of the name box and a rewrite of the names file), as a ratio measured
// in one run. Each round starts from a names list of 100 skiers, with pass data holding the boxes.
// Usage (under xvfb-run, or offscreen): bench_start_list [athletes=2000] [rounds=5]
#include "MainWindowFixture.h"
#include "ModalHelper.h"
#include "SkierBoxes.h"
#include "wsc/WscPayloads.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QString startListText(int athletes, int round)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (int i = 0; i < athletes; ++i)
        list.push_back({{"athleteName", QStringLiteral("Athlete %1-%2").arg(round).arg(i).toStdString()},
                        {"athleteDivision", i % 2 ? "M1" : "W3"}});
    return QString::fromStdString(nlohmann::ordered_json{{"startlist_athletes", list}}.dump());
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Milliseconds on the GUI thread until the names are in and the events they caused are handled.
template <class Apply>
double timed(Apply apply)
{
    QElapsedTimer t;
    t.start();
    apply();
    QCoreApplication::processEvents();
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int athletes = argc > 1 ? std::max(1, atoi(argv[1])) : 2000;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    SeenBox smallScreen; // a screen below 1920x1080 warns once
    answerNextBox(&smallScreen, QMessageBox::Ok, 2000);
    std::vector<double> oneStep, oneByOne;
    for (int round = 0; round < rounds; ++round) {
        for (bool stepwise : {false, true}) {
            MainWindowFixture fixture;
            VideoCapture *w = fixture.start();
            for (int i = 0; i < 100; ++i) w->skierBoxes()->updateSkierNames(QStringLiteral("Skier %1").arg(i), true, "loadSkierNames");
            const QString text = startListText(athletes, round);
            if (stepwise) {
                oneByOne.push_back(timed([&] {
                    const QStringList names = *tolvane::wsc::parseStartList(text.toStdString(), nullptr);
                    for (const QString &name : names) w->updateSkierNames(name, true, QStringLiteral("start_list"));
                }));
            } else {
                oneStep.push_back(timed([&] {
                    w->skierBoxes()->addStartList(*tolvane::wsc::parseStartList(text.toStdString(), nullptr));
                }));
            }
            if (w->skierBoxes()->skierNames().size() != 101 + athletes) {
                std::fprintf(stderr, "the names list holds %lld names, not %d\n",
                             static_cast<long long>(w->skierBoxes()->skierNames().size()), 101 + athletes);
                return 1;
            }
        }
    }
    const double a = median(oneStep), b = median(oneByOne);
    std::printf("start list of %d athletes into 100 names, GUI-thread time, median of %d rounds:\n", athletes, rounds);
    std::printf("  in one step (as the link applies it)   %9.1f ms\n", a);
    std::printf("  one athlete at a time                  %9.1f ms  ratio %6.1f\n", b, b / a);
    return 0;
}
