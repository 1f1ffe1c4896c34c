#include "support/MouseEvents.h"
#include "ui/look/Learnable.h"

#include <gtest/gtest.h>

using namespace zuno::brenola;
using namespace zuno::brenola::test;

TEST (Learnable, ARightGestureLearnsAndNeverMovesTheSlider)
{
    ui::Learnable<juce::Slider> slider;
    slider.setSliderStyle (juce::Slider::LinearVertical);
    slider.setRange (0.0, 1.0);
    slider.setValue (0.5, juce::dontSendNotification);
    slider.setBounds (0, 0, 30, 200);
    int learns = 0, drags = 0, ends = 0;
    slider.onLearn = [&] { ++learns; };
    slider.onDragStart = [&] { ++drags; };
    slider.onDragEnd = [&] { ++ends; };

    const juce::Point<float> at { 15.0f, 100.0f };
    slider.mouseDown (mouseAt (slider, at, rightButton, at));
    slider.mouseDrag (mouseAt (slider, at.translated (0.0f, -80.0f), rightButton, at));
    slider.mouseUp (mouseAt (slider, at.translated (0.0f, -80.0f), {}, at));
    EXPECT_EQ (learns, 1);
    EXPECT_EQ (drags, 0);
    EXPECT_EQ (ends, 0);
    EXPECT_EQ (slider.getValue(), 0.5);

    // A left drag is the slider's own, and ends even when the right button joined in and the
    // release comes with its state.
    slider.mouseDown (mouseAt (slider, at, leftButton, at));
    slider.mouseDrag (mouseAt (slider, at.translated (0.0f, -80.0f), leftButton, at));
    slider.mouseUp (mouseAt (slider, at.translated (0.0f, -80.0f), rightButton, at));
    EXPECT_EQ (learns, 1);
    EXPECT_EQ (drags, 1);
    EXPECT_EQ (ends, 1);
    EXPECT_GT (slider.getValue(), 0.5);
}

TEST (Learnable, ARightGestureOnAButtonLearnsAndNeverClicks)
{
    // A right press and release on a button that shows and is enabled: a plain button clicks.
    const juce::Point<float> at { 30.0f, 12.0f };
    const auto rightClick = [&] (juce::Component& key) { // a button's own handlers are not public
        key.mouseDown (mouseAt (key, at, rightButton, at));
        key.mouseUp (mouseAt (key, at, rightButton, at));
    };
    int plainClicks = 0;
    juce::TextButton plain { "PLAY" };
    plain.setBounds (0, 0, 60, 24);
    plain.setVisible (true);
    plain.onClick = [&] { ++plainClicks; };
    rightClick (plain);
    ASSERT_EQ (plainClicks, 1) << "the gesture would not click even a plain button";

    ui::Learnable<juce::TextButton> key { "PLAY" };
    key.setBounds (0, 0, 60, 24);
    key.setVisible (true);
    int learns = 0, clicks = 0;
    key.onClick = [&] { ++clicks; };

    rightClick (key);
    EXPECT_EQ (clicks, 0); // nobody listens to learning yet: nothing at all happens
    EXPECT_FALSE (key.isDown());

    key.onLearn = [&] { ++learns; };
    rightClick (key);
    EXPECT_EQ (learns, 1);
    EXPECT_EQ (clicks, 0);
    EXPECT_FALSE (key.isDown());

    // Disabled, it still learns.
    key.setEnabled (false);
    rightClick (key);
    EXPECT_EQ (learns, 2);
    EXPECT_EQ (clicks, 0);

    // A left click is the button's own.
    key.setEnabled (true);
    key.mouseDown (mouseAt (key, at, leftButton, at));
    key.mouseUp (mouseAt (key, at, leftButton, at));
    EXPECT_EQ (clicks, 1);
    EXPECT_EQ (learns, 2);
}
