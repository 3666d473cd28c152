// Passes run about every 2.5 seconds, so each step waits for the signals it expects with the
// message loop pumped, then a little longer to catch anything else the same pass reports. The
// first pass starts with the observer, so it may be walking the tree while a test sets up.

#include "core/folder_observer.h"

#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace tlvn
{
namespace folder_observer_test
{

struct Event
{
    juce::String kind;
    juce::File file;

    bool operator== (const Event& other) const { return kind == other.kind && file == other.file; }
};

using Events = std::vector<Event>;

void PrintTo (const Event& e, std::ostream* os)
{
    *os << e.kind << " " << e.file.getFullPathName();
}

class Recorder : public Receiver
{
public:
    explicit Recorder (FolderObserver& observer)
    {
        record (observer.on_new_file, "new");
        record (observer.on_file_changed, "changed");
        record (observer.on_file_gone, "gone");
        record (observer.on_folder_changed, "folder");
        observer.on_pass_end.connect (this, [this] { events_at_pass_end = events.size(); });
    }

    ~Recorder() override { unlink_from_all(); }

    void record (Signal<juce::File>& signal, const juce::String& kind)
    {
        signal.connect (this, [this, kind] (juce::File f) { events.push_back ({ kind, f }); });
    }

    bool has (const Event& e) const { return std::find (events.begin(), events.end(), e) != events.end(); }

    Events events;
    // How many of `events` had come when the latest pass end came.
    size_t events_at_pass_end = 0;
};

class FolderObserverTest : public ::testing::Test
{
protected:
    ~FolderObserverTest() override
    {
        stop.store (true);
        recorder.reset();
        observer.reset();
    }

    // Waits for the pass that reports `last`, then for the rest of that pass; returns every
    // signal since the previous call.
    Events events_until (const Event& last)
    {
        EXPECT_TRUE (test::run_message_loop_until ([&] { return recorder->has (last); }))
            << "no " << last.kind << " " << last.file.getFullPathName();
        test::run_message_loop_for (300);
        return std::exchange (recorder->events, {});
    }

    // A change made while a pass walks the tree can be split over that pass and the next: a
    // sub-folder listed with its old time, then a file that appeared in it since. Once the end of
    // the pass that reported a sentinel in `watched` has come, the next pass is a whole wait
    // away, so a change made then lands in one pass. The sentinel's reports are dropped.
    void wait_for_a_pass (const juce::File& watched)
    {
        recorder->events.clear();
        recorder->events_at_pass_end = 0;
        const Event sentinel { "new", watched.getChildFile ("sentinel.gravok") };
        touch (sentinel.file, "s", 50);
        EXPECT_TRUE (test::run_message_loop_until (
            [&]
            {
                const auto& events = recorder->events;
                const auto found = std::find (events.begin(), events.end(), sentinel);
                return found != events.end() && (size_t) (found - events.begin()) < recorder->events_at_pass_end;
            }))
            << "no pass reported the sentinel";
        recorder->events.clear();
    }

    // Writes in place: JUCE's replaceWithText goes through a visible temporary sibling, which a
    // pass could catch.
    static void write (const juce::File& file, const juce::String& text)
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        out.setPosition (0);
        out.truncate();
        out << text;
    }

    // The file appears with its text and its time at once: a pass that caught it between the
    // write and the time change would report it new, then changed on the next pass. A hidden
    // sibling takes both, and a rename (atomic, keeps the time) puts it in place.
    static void touch (const juce::File& file, const juce::String& text, int seconds_ago)
    {
        const auto staging = file.getSiblingFile ("." + file.getFileName() + ".staging");
        write (staging, text);
        ASSERT_TRUE (staging.setLastModificationTime (juce::Time::getCurrentTime()
                                                      - juce::RelativeTime::seconds (seconds_ago)));
        ASSERT_EQ (std::rename (staging.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);
    }

    test::TempFolder temp;
    Atom<bool> stop { false };
    std::unique_ptr<FolderObserver> observer = std::make_unique<FolderObserver> (&stop);
    std::unique_ptr<Recorder> recorder = std::make_unique<Recorder> (*observer);
};

TEST_F (FolderObserverTest, ReportsNewChangedAndGoneFilesButNeverHiddenOnes)
{
    const auto root = temp.get();
    const auto file = root.getChildFile ("patch.gravok");
    const auto hidden = root.getChildFile (".hidden");
    touch (root.getChildFile ("existing.gravok"), "there before", 100);
    touch (hidden, "old", 100);
    observer->add_folder (root);

    touch (file, "one", 50);
    touch (hidden, "new", 50);
    touch (root.getChildFile (".hidden_dir/inside.gravok"), "x", 50);
    EXPECT_EQ (events_until ({ "folder", root }), (Events { { "new", file }, { "folder", root } }));

    touch (file, "two", 10);
    touch (hidden, "newer", 10);
    EXPECT_EQ (events_until ({ "folder", root }), (Events { { "changed", file }, { "folder", root } }));

    ASSERT_TRUE (file.deleteFile());
    ASSERT_TRUE (hidden.deleteFile());
    EXPECT_EQ (events_until ({ "folder", root }), (Events { { "gone", file }, { "folder", root } }));
}

TEST_F (FolderObserverTest, ChangeInsideASubFolderReportsTheFileAndTheSubFolder)
{
    const auto root = temp.get();
    const auto sub = root.getChildFile ("sub");
    ASSERT_TRUE (sub.createDirectory());
    ASSERT_TRUE (sub.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1)));
    observer->add_folder (root);
    wait_for_a_pass (root);

    const auto file = sub.getChildFile ("deep.gravok");
    write (file, "x");

    EXPECT_EQ (events_until ({ "folder", root }),
               (Events { { "changed", sub }, { "new", file }, { "folder", root } }));
}

// A listener takes a pass's reports in as one change: the pass's end follows its last report,
// once per pass with reports, and a pass without any ends silently.
TEST_F (FolderObserverTest, APassWithReportsEndsOnceAfterItsLastReport)
{
    const auto first = temp.get().getChildFile ("first");
    const auto second = temp.get().getChildFile ("second");
    ASSERT_TRUE (first.createDirectory() && second.createDirectory());
    observer->add_folder (first);
    observer->add_folder (second);
    observer->on_pass_end.connect (recorder.get(), [this] { recorder->events.push_back ({ "end", {} }); });

    // Right after a pass has ended, the next one is a wait away: both files land in it.
    wait_for_a_pass (first);
    touch (first.getChildFile ("a.gravok"), "a", 50);
    touch (second.getChildFile ("b.gravok"), "b", 50);
    const auto events = events_until ({ "end", {} });
    EXPECT_EQ (events, (Events { { "new", first.getChildFile ("a.gravok") },
                                 { "folder", first },
                                 { "new", second.getChildFile ("b.gravok") },
                                 { "folder", second },
                                 { "end", {} } }));

    // A whole pass and its wait with nothing new.
    test::run_message_loop_for (FolderObserver::nbr_waits * FolderObserver::wait_ms + 500);
    EXPECT_TRUE (recorder->events.empty());
}

TEST_F (FolderObserverTest, RemovalFromTheSecondFolderIsFoundByTheFirstFoldersPass)
{
    const auto first = temp.file ("first");
    const auto second = temp.file ("second");
    ASSERT_TRUE (first.createDirectory());
    const auto file = second.getChildFile ("gone.gravok");
    touch (file, "x", 100);
    observer->add_folder (first);
    observer->add_folder (second);
    wait_for_a_pass (first);

    ASSERT_TRUE (file.deleteFile());

    EXPECT_EQ (events_until ({ "folder", first }), (Events { { "gone", file }, { "folder", first } }));
}

TEST_F (FolderObserverTest, WatchedFolderThatDisappearsAndReturnsIsReportedBothWays)
{
    const auto root = temp.file ("watched");
    const auto file = root.getChildFile ("a.gravok");
    touch (file, "x", 100);
    observer->add_folder (root);

    ASSERT_TRUE (root.deleteRecursively());
    EXPECT_EQ (events_until ({ "folder", root }), (Events { { "gone", file }, { "folder", root } }));

    touch (file, "back", 100);
    EXPECT_EQ (events_until ({ "folder", root }), (Events { { "new", file }, { "folder", root } }));
}

TEST_F (FolderObserverTest, FilesMissingFoldersAndEmptyPathsAreNotWatched)
{
    const auto watched = temp.file ("watched");
    const auto missing = temp.file ("missing");
    const auto plain_file = temp.file ("plain.txt");
    ASSERT_TRUE (watched.createDirectory());
    touch (plain_file, "x", 100);

    observer->add_folder (watched);
    observer->add_folder (missing);
    observer->add_folder (plain_file);
    observer->add_folder (juce::File());

    // A folder that did not exist when it was added stays unwatched once it exists.
    touch (missing.getChildFile ("late.gravok"), "x", 50);
    touch (plain_file, "changed", 50);

    // The watched folder comes first in every pass, so by the time its signal has arrived and
    // the rest of that pass has had its time, any wrongly watched path would have been walked.
    const auto sentinel = watched.getChildFile ("sentinel.gravok");
    touch (sentinel, "x", 10);
    EXPECT_EQ (events_until ({ "folder", watched }),
               (Events { { "new", sentinel }, { "folder", watched } }));
}

TEST_F (FolderObserverTest, NamesThatDifferOnlyInCaseAreTwoQuietFiles)
{
    const auto root = temp.get();
    const auto upper = root.getChildFile ("Bass.gravok");
    const auto lower = root.getChildFile ("bass.gravok");
    touch (upper, "upper", 200);
    touch (lower, "lower", 100);
    observer->add_folder (root);

    // Two passes with nothing but the sentinels touched: neither of the pair may be reported.
    for (const char* name : { "first.gravok", "second.gravok" })
    {
        const auto sentinel = root.getChildFile (name);
        touch (sentinel, "x", 10);
        EXPECT_EQ (events_until ({ "folder", root }), (Events { { "new", sentinel }, { "folder", root } })) << name;
    }

    ASSERT_TRUE (lower.deleteFile());
    EXPECT_EQ (events_until ({ "folder", root }), (Events { { "gone", lower }, { "folder", root } }));
}

TEST_F (FolderObserverTest, StopFlagEndsTheJobDuringItsWait)
{
    observer->add_folder (temp.get());
    ASSERT_TRUE (observer->is_polling());
    juce::Thread::sleep (150);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    stop.store (true);
    while (observer->is_polling() && juce::Time::getMillisecondCounterHiRes() - start < 3000)
        juce::Thread::sleep (1);
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

    // One wait of 100 ms, with room for a busy machine; far from the 2.5 s of a full wait.
    EXPECT_LT (elapsed, 600.0);

    juce::Thread::sleep (300);
    EXPECT_FALSE (observer->is_polling());
}

TEST_F (FolderObserverTest, DestroyingWithoutTheStopFlagDoesNotWaitForThePoll)
{
    observer->add_folder (temp.get());
    juce::Thread::sleep (150);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    recorder.reset();
    observer.reset();

    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 600.0);
}

} // namespace
} // namespace tlvn
