// Pictures of the sample editor in the source manager: a sample with its
// markers and loop, and the progress box over it.

#include "editor/analysis/AnalysisEditor.h"
#include "editor/browsers/SourceManager.h"
#include "editor/shell/Roots.h"
#include "tests/editor/EditorTestSupport.h"

#include <cmath>

namespace
{

class AnalysisSnapshots : public vost::test::EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        openEditorAndWaitForInstaller();
        auto& root = dynamic_cast<vost::V2PluginComponent&> (*editor->getMainComponent());
        root.showSourceManager (true, parameter ("model1"));
        manager = root.sourceManager.get();
        manager->showEditing();

        // A decaying 220 Hz tone with a little second partial: no encoding
        // (the picture needs none, and this home's sources are the build's).
        vost::SampleRecord record;
        record.name = "/music/Glass Bell.wav";
        record.sampleRate = 44100.0f;
        record.bitsPerSample = 16;
        record.sampleCount = 88200;
        record.samples.setSize (1, record.sampleCount);
        for (int i = 0; i < record.sampleCount; ++i)
        {
            const double t = i / 44100.0;
            record.samples.setSample (0, i, (float) (std::exp (-1.5 * t) * (0.7 * std::sin (2 * M_PI * 220 * t) + 0.2 * std::sin (2 * M_PI * 660 * t))));
        }
        record.start = 2000;
        record.end = 80000;
        record.loopStart = 30000;
        record.loopEnd = 62000;
        record.loopMode = 2;
        manager->analysisEditor().setSample (&record);
        manager->settings().setDetectedNote (57);
    }

    vost::V2SourceManager* manager = nullptr;
};

TEST_F (AnalysisSnapshots, SampleWithMarkersAndLoop)
{
    const auto* sample = manager->analysisEditor().getSample();
    ASSERT_NE (sample, nullptr);
    const auto image = vost::test::writeSnapshot (*editor, "sample-editor-1150x740");
    EXPECT_EQ (image.getWidth(), 1150);
    vost::test::writeSnapshot (*editor, "sample-editor-2300x1480", 2.0f);

    // The loop region is tinted and the waveform drawn in the slot's colour.
    auto& area = manager->analysisEditor();
    const auto origin = area.getScreenPosition() - editor->getScreenPosition();
    const int loopX = origin.x + (int) (area.markerX (sample->loopStart) + area.markerX (sample->loopEnd)) / 2;
    EXPECT_NE (image.getPixelAt (loopX, origin.y + 5), image.getPixelAt (origin.x + 2, origin.y + 5));
    EXPECT_EQ (manager->settings().noteLabel.getText(), "A2");
    EXPECT_EQ (manager->settings().fileNameLabel.getText(), "Glass Bell");
}

TEST_F (AnalysisSnapshots, ProgressBox)
{
    auto& box = manager->analysisEditor().progressBox;
    box.setText ("Finding Loops...");
    box.setVisible (true);
    box.toFront (false);
    const auto image = vost::test::writeSnapshot (*editor, "sample-editor-progress-1150x740");
    vost::test::writeSnapshot (*editor, "sample-editor-progress-2300x1480", 2.0f);
    EXPECT_TRUE (box.isVisible() && box.cancelButton.isVisible());
    EXPECT_EQ (box.cancelButton.getBounds(), juce::Rectangle<int> (box.getWidth() / 2 - 35, box.getHeight() - 48, 70, 24));
    box.setVisible (false);
}

} // namespace
