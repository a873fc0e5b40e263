/*
 * Builds the top-level views once, then keeps their visibility and the canvas transform in step
 * with flags set elsewhere. Each poll compares the editor's scale, the start-up and advertisement
 * flags and the audio output with what was last seen, and a difference makes it call resized(),
 * where the views are shown, hidden and stacked. The advertisement's callbacks write the same
 * processor flag that the poll reads, then poll at once so the change shows without waiting for
 * the next tick.
 */
#include "plugin/ui/editor/PluginInterface.h"

#include "plugin/core/PluginProcessor.h"
#include "plugin/ui/editor/AudioOutputNotice.h"
#include "plugin/ui/editor/Infobar.h"
#include "plugin/ui/editor/PluginProcessorEditor.h"
#include "plugin/ui/editor/SplashComponent.h"
#include "plugin/ui/editor/advertisement/AdComponent.h"
#include "plugin/ui/editor/advertisement/AdManager.h"
#include "plugin/ui/screen/RealtimeScreen.h"

namespace
{
const juce::Colour screenBackground { 0xFF17181A };
} // namespace

PluginInterface::PluginInterface (PluginProcessorEditor& owner) : editor (owner)
{
    infobar = std::make_unique<Infobar> (editor);
    infobar->setBounds (infobarBounds());
    addChildComponent (*infobar);

    advertisement = std::make_unique<AdComponent>();
    // The weak pointer turns a call that arrives after the interface is gone into a no-op.
    advertisement->onShow = [safe = juce::Component::SafePointer<PluginInterface> (this)] {
        if (safe == nullptr)
            return;
        safe->editor.getProcessor().runtimeStatus.uiRequests.showAdvertisement.exchange (true);
        safe->timerCallback();
    };
    advertisement->onClose = [safe = juce::Component::SafePointer<PluginInterface> (this)] {
        if (safe == nullptr)
            return;
        safe->editor.getProcessor().runtimeStatus.uiRequests.showAdvertisement.exchange (false);
        safe->timerCallback();
    };
    advertisement->setBounds (advertisementBounds());
    addChildComponent (*advertisement);
    advertisement->getManager().fetchAdvertisement();

    splash = std::make_unique<SplashComponent>();
    splash->setBounds (splashBounds());
    addChildComponent (*splash);

    screenArea = std::make_unique<RealtimeScreen> (editor);
    screenArea->setBounds (screenBounds());
    addChildComponent (*screenArea);

    outputNotice = std::make_unique<AudioOutputNotice>();
    outputNotice->setBounds (outputNoticeBounds());
    addChildComponent (*outputNotice);

    // From here every child exists, so resized() may dereference them all. The direct call to
    // resized() is needed because the poll lays out nothing when the scale is 100 percent and no
    // flag differs from its initial value.
    built = true;
    repaint();
    timerCallback();
    resized();
    startTimer (intervalMs);
}

PluginInterface::~PluginInterface() { stopTimer(); }

void PluginInterface::scaleChanged()
{
    if (built)
        timerCallback();
}

void PluginInterface::paint (juce::Graphics& g) { g.fillAll (screenBackground); }

void PluginInterface::timerCallback()
{
    auto changed = false;
    const auto scale = static_cast<float> (editor.getCurrentScalePercent()) / 100.0f;
    // An exact comparison is enough: the same whole percent gives the same float each time, as 150
    // gives 1.5.
    if (scale != scaleFactor)
    {
        scaleFactor = scale;
        changed = true;
    }

    auto& status = editor.getProcessor().runtimeStatus;
    const auto nowStartingUp = status.startupPending.load();
    const auto nowAdvertising = status.uiRequests.showAdvertisement.load();
    if (nowStartingUp != startingUp || nowAdvertising != showAdvertisement)
    {
        startingUp = nowStartingUp;
        showAdvertisement = nowAdvertising;
        changed = true;
    }

    if (audioOutput.tick (editor, juce::Time::getMillisecondCounter()))
        changed = true;

    if (changed && built)
    {
        repaint();
        resized();
    }
}

void PluginInterface::resized()
{
    if (! built)
        return;

    // Children keep their canvas coordinates and only this transform scales them: at 1.5 the 1484
    // x 848 canvas covers 2226 x 1272.
    setTransform (juce::AffineTransform::scale (scaleFactor));

    const auto advertisementVisible = showAdvertisement;
    // The screen needs both flags clear. The splash gets the opposite visibility, so one of the
    // two is always shown.
    screenVisible = ! advertisementVisible && ! startingUp;

    screenArea->setVisible (screenVisible);
    splash->setVisible (! screenVisible);
    if (! screenVisible)
        splash->toFront (false);
    advertisement->setVisible (advertisementVisible);
    if (advertisementVisible)
    {
        // The card is raised first and the splash then put directly behind it; the splash was
        // raised just above and would otherwise cover the card.
        advertisement->toFront (false);
        splash->toBehind (advertisement.get());
    }
    infobar->setVisible (screenVisible);
    // The notice has the info bar's bounds, so it has to be in front to be seen.
    outputNotice->setVisible (screenVisible && audioOutput.lacksOutput());
    if (outputNotice->isVisible())
        outputNotice->toFront (false);
}
