#include "editor/curves/CurveEditor.h"

#include "editor/framework/Colours.h"

#include <algorithm>
#include <cmath>

namespace vost
{

CurveEditorBase::CurveEditorBase (CalveronAudioProcessorEditor* editorToUse, CalveronAudioProcessor* processorToUse)
    : V2ComponentHelper (editorToUse, processorToUse)
{
    setOpaque (true);
}

float CurveEditorBase::levelToY (float level) const noexcept
{
    return (1.0f - level) * static_cast<float> (curveHeight()) + static_cast<float> (inset);
}

float CurveEditorBase::yToLevel (int y) const noexcept
{
    const int h = curveHeight();
    if (h <= 0)
        return 0.0f;
    return juce::jlimit (0.0f, 1.0f, 1.0f - static_cast<float> (y - inset) / static_cast<float> (h));
}

int CurveEditorBase::truncatedLength (int count) const noexcept
{
    int sum = 0;
    count = juce::jmin (count, static_cast<int> (segments.size()));
    for (int i = 0; i < count; ++i)
        sum += static_cast<int> (segments[static_cast<std::size_t> (i)].lengthSamples);
    return sum;
}

int CurveEditorBase::pointX (int k) const noexcept
{
    return inset + truncatedLength (k);
}

int CurveEditorBase::findPoint (int x, int y) const noexcept
{
    const int xr = x - inset;
    const int yr = y - inset;
    const auto h = static_cast<float> (curveHeight());
    const auto near = [&] (int s, float level) {
        return std::abs (xr - s) <= hitReachX && std::abs ((level - 1.0f) * h + static_cast<float> (yr)) < hitReachY;
    };
    int s = 0;
    for (std::size_t i = 0; i < segments.size(); ++i)
    {
        const auto& segment = segments[i];
        if (near (s, segment.initialValue))
            return static_cast<int> (i);
        s += static_cast<int> (segment.lengthSamples);
        if (near (s, segment.finalValue))
            return static_cast<int> (i) + 1;
    }
    return -1;
}

int CurveEditorBase::findSegment (int x) const noexcept
{
    const int xr = x - inset;
    int s = 0;
    for (std::size_t i = 0; i < segments.size(); ++i)
    {
        const int end = s + static_cast<int> (segments[i].lengthSamples);
        if (xr >= s && xr <= end)
            return static_cast<int> (i);
        s = end;
    }
    return -1;
}

bool CurveEditorBase::passesDragThreshold (juce::Point<float> from, juce::Point<float> to) noexcept
{
    const auto d = to - from;
    return d.x * d.x + d.y * d.y >= dragThresholdSquared;
}

float CurveEditorBase::draggedCurvature (float startCurvature, float distance, bool falling) noexcept
{
    float d = std::round (0.02f * distance);
    if (falling)
        d = -d;
    return juce::jlimit (-curvatureLimit, curvatureLimit, startCurvature - d * d * d);
}

void CurveEditorBase::paintGrid (juce::Graphics& g) const
{
    const auto width = static_cast<float> (getWidth());
    const int height = getHeight();
    g.setColour (getColour ("textDark"));
    g.drawHorizontalLine (height / 2, 0.0f, width);
    for (const float fraction : { 0.5f, 0.25f, 0.75f })
        g.drawVerticalLine (static_cast<int> (width * fraction), 0.0f, static_cast<float> (height));
    g.drawHorizontalLine (height - 1, 0.0f, width);
}

CurveEditorBase::Trace CurveEditorBase::traceCurve (const std::vector<int>& markColumns)
{
    Trace trace;
    if (segments.empty())
        return trace;
    const int w = curveWidth();
    const auto h = static_cast<float> (curveHeight());
    previewRunner.startFromBeginning (&segments, 0);
    float value = 0.0f;
    bool wrapped = previewRunner.getNextValue (value);
    trace.stroke.startNewSubPath (static_cast<float> (inset), levelToY (value));
    trace.fill.startNewSubPath (0.0f, h);
    trace.columns.reserve (static_cast<std::size_t> (w));
    for (int i = 0; i < w && ! wrapped; ++i)
    {
        wrapped = previewRunner.getNextValue (value);
        const juce::Point<float> point (std::round (static_cast<float> (i + inset)), std::round (levelToY (value)));
        trace.stroke.lineTo (point);
        trace.fill.lineTo (point);
        trace.columns.push_back (point);
        if (std::find (markColumns.begin(), markColumns.end(), i) != markColumns.end())
        {
            trace.stroke.addEllipse (point.x - 2.0f, point.y - 2.0f, 4.0f, 4.0f);
            trace.stroke.startNewSubPath (point);
        }
    }
    return trace;
}

} // namespace vost
