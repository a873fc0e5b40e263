#pragma once

#include "plugin/core/PluginProcessor.h"
#include "plugin/ui/effects/displays/CompressorActivityGraph.h"
#include "plugin/ui/effects/displays/CutGraph.h"
#include "plugin/ui/effects/displays/EqCurveDisplay.h"
#include "plugin/ui/effects/displays/FilterCurveDisplay.h"
#include "plugin/ui/effects/rack/AddEffectTile.h"
#include "plugin/ui/effects/rack/EffectPickerContent.h"
#include "plugin/ui/effects/rack/EffectSlotComponent.h"
#include "plugin/ui/effects/rack/EffectsRackSection.h"
#include "plugin/ui/screen/widgets/buttons/KorvoControlButton.h"
#include "plugin/ui/screen/widgets/sliders/KorvoRotaryKnob.h"
#include "ui/commands/EditorCommandsFixture.h"
#include "ui/support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

namespace korvo::test
{
// The rack section at its size on the main screen (a 1484 px wide screen), over a real prepared
// processor and the editor's commands, on the first track page; driven only by synthesised
// mouse events and its own poll.
class RackFixture : public EditorCommandsFixture
{
protected:
    static constexpr int sectionWidth = 1032, sectionHeight = 238;

    void SetUp() override
    {
        EditorCommandsFixture::SetUp();
        model().activePage.activePage.store (1);
        section = std::make_unique<EffectsRackSection> (editor());
        section->setBounds (0, 0, sectionWidth, sectionHeight);
        section->setVisible (true);
    }

    void TearDown() override
    {
        section.reset();
        EditorCommandsFixture::TearDown();
    }

    Model::EffectsRack committed (int track = 0) { return model().copyEffectsRack (track); }

    // Writes a rack as an edit elsewhere would (preset, undo) and lets the section see it.
    template <typename Change>
    void changeRack (Change change, int track = 0)
    {
        auto rack = committed (track);
        change (rack);
        model().setEffectsRack (track, rack);
        section->tick();
    }

    // Shows a type (when it is not) and selects it.
    void select (EffectType type)
    {
        changeRack ([type] (Model::EffectsRack& r) {
            r.shown[(size_t) type] = true;
            r.selectedEffect = type;
        });
    }

    template <typename ComponentType = juce::Component>
    ComponentType& child (const juce::String& id)
    {
        auto* found = findById (*section, id);
        if (found == nullptr)
            ADD_FAILURE() << "no component " << id;
        auto* typed = dynamic_cast<ComponentType*> (found);
        if (typed == nullptr)
            throw std::runtime_error (("missing " + id).toStdString());
        return *typed;
    }

    static juce::Component* findById (juce::Component& parent, const juce::String& id)
    {
        for (auto* c : parent.getChildren())
        {
            if (c->getComponentID() == id)
                return c;
            if (auto* inner = findById (*c, id))
                return inner;
        }
        return nullptr;
    }

    // The visible slots' types, left to right.
    std::vector<EffectType> visibleOrder()
    {
        std::vector<std::pair<int, EffectType>> placed;
        for (EffectType t = 0; t < numEffectTypes; ++t)
            if (section->getSlot (t).isVisible())
                placed.push_back ({ section->getSlot (t).getX(), t });
        std::sort (placed.begin(), placed.end());
        std::vector<EffectType> types;
        for (const auto& p : placed)
            types.push_back (p.second);
        return types;
    }

    // A press on a slot, a drag to a point of the section, and the release there.
    void dragSlot (EffectType type, juce::Point<float> sectionTarget)
    {
        auto& slot = section->getSlot (type);
        const juce::Point<float> start (20.0f, 15.0f);
        slot.mouseDown (SyntheticMouse::event (slot, start));
        const auto local = sectionTarget - slot.getPosition().toFloat();
        slot.mouseDrag (SyntheticMouse::event (slot, start + juce::Point<float> (10.0f, 0.0f), SyntheticMouse::left(), true));
        slot.mouseDrag (SyntheticMouse::event (slot, local, SyntheticMouse::left(), true));
        slot.mouseUp (SyntheticMouse::event (slot, local, SyntheticMouse::left(), true));
    }

    void clickSlot (EffectType type, juce::Point<float> at = { 20.0f, 15.0f })
    {
        auto& slot = section->getSlot (type);
        slot.mouseDown (SyntheticMouse::event (slot, at));
        slot.mouseUp (SyntheticMouse::event (slot, at));
    }

    // A press on a component, optional drags to the points given, and the release at the last.
    static void gesture (juce::Component& target, std::initializer_list<juce::Point<float>> points)
    {
        auto last = *points.begin();
        target.mouseDown (SyntheticMouse::event (target, last));
        for (auto it = points.begin() + 1; it != points.end(); ++it)
        {
            last = *it;
            target.mouseDrag (SyntheticMouse::event (target, last, SyntheticMouse::left(), true));
        }
        target.mouseUp (SyntheticMouse::event (target, last, SyntheticMouse::left(), points.size() > 1));
    }

    std::unique_ptr<EffectsRackSection> section;
};
} // namespace korvo::test
