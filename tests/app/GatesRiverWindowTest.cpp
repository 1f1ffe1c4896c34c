#include "app/WindowHarness.h"
#include "fakes/FakeMaker.h"
#include "fakes/FakePortHub.h"
#include "model/RigFile.h"
#include "model/RigModel.h"
#include "ui/look/LookAndFeel.h"
#include "ui/views/RiverView.h"

#include <cstdlib>
#include <limits>

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
// The gates and river views of the running program, playing through a JACK server of the test's
// own.
class GatesRiverWindowTest : public WindowHarness
{
protected:
    // Big enough for the window at 175 %.
    juce::Point<int> displaySize() const override { return { 2200, 1400 }; }

    // Where the views lie on the design, and the first socket of the AUDIO grid (INPUTS 1-2 into
    // the first column).
    static inline const juce::Rectangle<float> viewArea { 26.0f, 104.0f, 1128.0f, 592.0f };
    static inline const juce::Point<float> firstSocket { 26.0f + 6.0f + 150.0f + 12.0f,
                                                         104.0f + 6.0f + 124.0f + 12.0f };

    // Shows a view by its keyboard command and waits until the view area has changed.
    bool show (const juce::String& keys)
    {
        const auto before = picture (viewArea);
        key (keys);
        return waitUntil ([&] { return ! samePicture (picture (viewArea), before); }, 10000);
    }
};

// Pictures to look at: they check only that each view came up.
TEST_F (GatesRiverWindowTest, PicturesOfBothViewsInBothSkinsAtHalfFullAndSevenQuarters)
{
    ASSERT_TRUE (startSound());
    for (const auto skin : { 1, 0 })
    {
        SCOPED_TRACE (skin);
        store ("skin", skin);
        store ("scale", 1.0);
        ASSERT_TRUE (start());
        ASSERT_TRUE (waitUntil ([&] { return painted (viewArea); }));
        for (const auto percent : { 50, 100, 175 })
        {
            ASSERT_TRUE (showAtPercent (percent));
            const auto name = "skin" + juce::String (skin) + "-" + juce::String (percent);
            EXPECT_TRUE (show ("ctrl+2"));
            juce::Thread::sleep (300);
            screenshot ("gates-" + name);
            EXPECT_TRUE (show ("ctrl+3"));
            juce::Thread::sleep (300);
            screenshot ("river-" + name);
            key ("ctrl+1");
        }
        EXPECT_EQ (stop().exitCode, 0);
    }
}

TEST_F (GatesRiverWindowTest, ASocketClickedInTheMatrixIsDugIntoTheSavedRig)
{
    ASSERT_TRUE (startSound());
    ASSERT_TRUE (start());
    ASSERT_TRUE (waitUntil ([&] { return painted (viewArea); }));

    ASSERT_TRUE (show ("ctrl+2"));
    click (firstSocket);
    ASSERT_TRUE (waitForStatus ("DUG  |  INPUTS 1-2 > ")) << statusLines().joinIntoString ("\n");
    juce::Thread::sleep (300);
    screenshot ("dug");

    const auto result = stop();
    EXPECT_EQ (result.exitCode, 0) << result.err;
    const auto gates = lastRig().getChildWithName (keys::GATES);
    auto dug = false;
    for (const auto& gate : gates)
        dug = dug || (gate[keys::src].toString() == "in:1" && gate[keys::kind].toString() == audioKind);
    EXPECT_TRUE (dug) << lastRig().toXmlString();
}

// THE RIVER's LOOKAHEAD clicked and typed into, and a later start hands over a rig that shows the
// same 10 ms (so nothing it brings writes over the box): the box closes with what was typed, and
// the Return after it lands nowhere.
TEST_F (GatesRiverWindowTest, ALookaheadTypedWhileARigIsHandedOverLandsNowhere)
{
    auto a = makeRig ("A");
    auto b = makeRig ("B");
    for (auto* rig : { &a, &b })
        rig->setProperty (keys::lookahead, 10.0, nullptr);
    ASSERT_TRUE (RigFile::write (a, lastRigFile()));
    const auto bFile = work.getChildFile ("b.brenola");
    ASSERT_TRUE (RigFile::write (b, bFile));
    store ("scale", 1.0);
    ASSERT_TRUE (start());
    ASSERT_TRUE (showAtPercent (100));
    ASSERT_TRUE (waitUntil ([&] { return painted (viewArea); }));
    ASSERT_TRUE (show ("ctrl+3"));

    // The bar along the bottom of the MIDI OUT panel.
    const juce::Rectangle<float> bar { viewArea.getX() + 940.0f, viewArea.getY() + 300.0f, 174.0f, 24.0f };
    const auto shut = restingPicture (bar);
    click (bar.getCentre());
    ASSERT_TRUE (waitUntil ([&] { return ! samePicture (picture (bar), shut); }, 10000)) << "the box did not open";
    key ("5 5");
    juce::Thread::sleep (300);
    screenshot ("typed");

    EXPECT_EQ (runToEnd ({ bFile.getFileName() }).exitCode, 0);
    ASSERT_TRUE (waitForStatus ("RIG  |  B  |  OPENED")) << statusLines().joinIntoString ("\n");
    EXPECT_TRUE (waitUntil ([&] { return samePicture (restingPicture (bar), shut); }, 10000)) << "the box stayed open";
    key ("Return");
    juce::Thread::sleep (500);
    screenshot ("handed-over");

    const auto result = stop();
    EXPECT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (lastRig()[keys::name].toString(), "B");
    EXPECT_EQ ((double) lastRig()[keys::lookahead], 10.0);
}

// How many pixels of two pictures of one size differ by more than a little.
int differences (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return std::numeric_limits<int>::max();
    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
    {
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            n += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen())
                             + std::abs (p.getBlue() - q.getBlue())
                         > 24
                     ? 1
                     : 0;
        }
    }
    return n;
}

TEST_F (GatesRiverWindowTest, TheRiverShowsTheJackServerAsItsDevice)
{
    ASSERT_TRUE (startSound());

    // The same view in this process, on the same server, shows where the device type box is and
    // what it looks like reading JACK, and what it would look like reading anything else.
    ::setenv ("JACK_DEFAULT_SERVER", sound->name().toRawUTF8(), 1);
    LookAndFeel look;
    look.makeDefault();
    juce::AudioDeviceManager devices;
    devices.initialise (0, 2, nullptr, true);
    ASSERT_EQ (devices.getCurrentAudioDeviceType(), "JACK");
    FakeMaker maker;
    FakePortHub hub;
    juce::Rectangle<float> boxArea;
    juce::Image jack, other;
    {
        Engine engine (maker, hub);
        ui::RiverView view (engine, &devices, {}, {});
        view.setBounds (0, 0, 1128, 592);
        juce::ComboBox* typeBox = nullptr;
        std::function<void (juce::Component&)> find = [&] (juce::Component& c) {
            if (auto* box = dynamic_cast<juce::ComboBox*> (&c); box != nullptr && box->getText() == "JACK")
                typeBox = box;
            for (auto* child : c.getChildren())
                find (*child);
        };
        find (view);
        ASSERT_NE (typeBox, nullptr);
        const auto inner = typeBox->getLocalBounds().reduced (4);
        boxArea = view.getLocalArea (typeBox, inner).toFloat().translated (viewArea.getX(), viewArea.getY());
        jack = typeBox->createComponentSnapshot (inner);
        typeBox->setText ("ALSA", juce::dontSendNotification);
        other = typeBox->createComponentSnapshot (inner);
    }
    devices.closeAudioDevice();
    ::unsetenv ("JACK_DEFAULT_SERVER");

    ASSERT_TRUE (start());
    ASSERT_TRUE (waitUntil ([&] { return painted (viewArea); }));
    ASSERT_TRUE (show ("ctrl+3"));
    juce::Image shown;
    EXPECT_TRUE (waitUntil (
        [&] {
            shown = picture (boxArea);
            return differences (shown, jack) < differences (shown, other) / 4;
        },
        10000))
        << differences (shown, jack) << " pixels unlike JACK, " << differences (shown, other) << " unlike ALSA";
    screenshot ("jack");
    EXPECT_EQ (stop().exitCode, 0);
}

// In-process, on the test's own JACK server: the selector of the river view shows JACK.
TEST (RiverOnJack, TheInterfacePanelChoosesAmongTheDevicesOfTheApplication)
{
    SoundServer server;
    if (! server.running())
        GTEST_SKIP() << server.problem();
    ::setenv ("JACK_DEFAULT_SERVER", server.name().toRawUTF8(), 1);

    juce::AudioDeviceManager devices;
    devices.initialise (0, 2, nullptr, true);
    EXPECT_EQ (devices.getCurrentAudioDeviceType(), "JACK");

    FakeMaker maker;
    FakePortHub hub;
    {
        Engine engine (maker, hub);
        ui::RiverView view (engine, &devices, {}, {});
        view.setBounds (0, 0, 1128, 592);
        ASSERT_NE (view.selector, nullptr);
        EXPECT_TRUE (view.interfacePanel.contains (view.selector->getBounds()));

        juce::StringArray shown;
        std::function<void (juce::Component&)> collect = [&] (juce::Component& c) {
            if (auto* box = dynamic_cast<juce::ComboBox*> (&c))
                shown.add (box->getText());
            for (auto* child : c.getChildren())
                collect (*child);
        };
        collect (*view.selector);
        EXPECT_TRUE (shown.contains ("JACK")) << shown.joinIntoString (" / ");
    }
    devices.closeAudioDevice();
    ::unsetenv ("JACK_DEFAULT_SERVER");
}
} // namespace
