/*
 * Forwards each vertical blank to the shared clock, between beginFramePacing and endFramePacing.
 */
#include "plugin/ui/editor/FramePacer.h"

FramePacer::FramePacer (juce::Component& shown)
    : frames (&shown, [this] { clock->frameTick (juce::Time::getMillisecondCounter()); })
{
    clock->beginFramePacing();
}

FramePacer::~FramePacer() { clock->endFramePacing(); }
