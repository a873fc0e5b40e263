#include "plugin/ui/editor/projects/ProjectsOverlay.h"

#include "plugin/core/PluginProcessor.h"
#include "plugin/files/projects/ProjectStore.h"
#include "plugin/ui/editor/commands/EditorCommands.h"
#include "plugin/ui/editor/commands/SessionCommands.h"
#include "plugin/ui/screen/widgets/EmbeddedFonts.h"
#include "plugin/ui/screen/widgets/buttons/KorvoControlButton.h"
#include "plugin/ui/screen/widgets/buttons/TransparentHotspot.h"
#include "plugin/ui/screen/widgets/text/TextInput.h"

namespace
{
const juce::Colour gold { 0xFFFEC67D };
const juce::Colour cardFill { 0xFF141414 };
const juce::Colour edge { 0xFF4A4744 };
const juce::Colour errorRed { 0xFFFA3E2D };
constexpr const char* closeHoverText = "Close the projects card and keep working on the current project";
constexpr const char* openHoverText = "Open this project. The current project is replaced and any unsaved changes are lost";
constexpr const char* newHoverText = "Start an empty project. Every track is cleared and any unsaved changes are lost";

void styleGoldButton (KorvoControlButton& button)
{
    button.setCustomColours (gold, juce::Colour (0xFFFED6A2), juce::Colours::black, juce::Colours::black);
    button.setCornerRadius (6.0f);
    button.setHoverColour (juce::Colour (0xFFFECF92));
}
} // namespace

// The rows of the list ----------------------------------------------------------------------------

class ProjectsOverlay::ProjectListContent : public juce::Component
{
public:
    explicit ProjectListContent (ProjectsOverlay& owner) : card (owner) { setInterceptsMouseClicks (true, true); }

    int rowAt (int y) const
    {
        const auto row = y < 0 ? -1 : y / rowHeight;
        return row >= 0 && row < static_cast<int> (card.projects.size()) ? row : -1;
    }

    void mouseMove (const juce::MouseEvent& e) override
    {
        const auto row = rowAt (e.y);
        if (row == hoverRow)
            return;
        hoverRow = row;
        card.commands.setInfoText (row >= 0 ? rowText (card.projects[(size_t) row]).hover : juce::String());
        repaint();
    }

    void mouseExit (const juce::MouseEvent&) override
    {
        if (hoverRow < 0)
            return;
        hoverRow = -1;
        card.commands.setInfoText ({});
        repaint();
    }

    void mouseDown (const juce::MouseEvent& e) override { card.selectRow (rowAt (e.y)); }

    void mouseDoubleClick (const juce::MouseEvent& e) override
    {
        if (const auto row = rowAt (e.y); row >= 0)
        {
            card.selectedRow = row;
            card.openRow (row);
        }
    }

    void paint (juce::Graphics& g) override
    {
        const auto width = getWidth();
        g.fillAll (juce::Colours::black.withAlpha (static_cast<juce::uint8> (0x4C)));
        const auto current = card.commands.getProcessor().session.sessionNumber.load();
        const auto clip = g.getClipBounds();
        for (int r = 0; r < static_cast<int> (card.projects.size()); ++r)
        {
            const juce::Rectangle<int> row (0, rowHeight * r, width, rowHeight);
            if (! row.intersects (clip))
                continue;
            const auto& p = card.projects[static_cast<size_t> (r)];
            if (p.sessionNumber > 0 && p.sessionNumber == current)
            {
                g.setColour (gold.withAlpha (static_cast<juce::uint8> (0x1F)));
                g.fillRect (row);
                g.setColour (gold);
                g.fillRect (row.withWidth (3));
            }
            if (r == card.selectedRow || r == hoverRow)
            {
                g.setColour (juce::Colours::white.withAlpha (static_cast<juce::uint8> (r == card.selectedRow ? 0x1A : 0x0F)));
                g.fillRect (row);
            }

            const auto textWidth = std::max (0, width - 92);
            const auto text = rowText (p);
            g.setFont (card.fontOfHeight (13.0f));
            g.setColour (juce::Colours::white.withAlpha (static_cast<juce::uint8> (r == card.selectedRow ? 255 : 217)));
            g.drawText (text.name, 10, row.getY() + 3, textWidth, 22, juce::Justification::centredLeft, true);

            g.setFont (card.fontOfHeight (11.0f));
            g.setColour (p.unreadableReason.isNotEmpty() ? errorRed : juce::Colours::white.withAlpha (static_cast<juce::uint8> (0x80)));
            g.drawText (text.details, 10, row.getY() + 19, textWidth, 22, juce::Justification::centredLeft, true);
        }
    }

    int hoverRow = -1;

private:
    ProjectsOverlay& card;
};

// The card -------------------------------------------------------------------------------------

ProjectsOverlay::ProjectsOverlay (EditorCommands& editorCommands)
    : commands (editorCommands), font (EmbeddedFonts::font (EmbeddedFonts::sofiaSansRegular(), 13.0f))
{
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (false);

    listContent = std::make_unique<ProjectListContent> (*this);
    viewport.setViewedComponent (listContent.get(), false);
    viewport.setScrollBarsShown (true, false);
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, gold);
    addAndMakeVisible (viewport);

    juce::Component::SafePointer<ProjectsOverlay> safe (this);

    closeHotspot = makeTransparentHotspot (false);
    closeHotspot->onClick = [safe] { if (safe != nullptr) safe->close(); };
    closeHotspot->onMouseEnter = [safe]
    {
        if (safe == nullptr)
            return;
        safe->closeHovered = true;
        safe->repaint (safe->closeMark.expanded (2));
        safe->commands.setInfoText (closeHoverText);
    };
    closeHotspot->onMouseExit = [safe]
    {
        if (safe == nullptr)
            return;
        safe->closeHovered = false;
        safe->repaint (safe->closeMark.expanded (2));
        safe->commands.setInfoText ({});
    };
    addAndMakeVisible (*closeHotspot);

    nameInput = std::make_unique<TextInput> (ProjectFile::untitledProjectName, 560, 30, font, 13.0f, 0, 0, nullptr);
    nameInput->setMaximumLength (ProjectFile::maxNameLength);
    nameInput->setColours (juce::Colours::white.withAlpha (static_cast<juce::uint8> (0x0F)), edge, juce::Colours::white);
    nameInput->setOnTextChanged ([safe] (const juce::String& text)
                                 {
                                     if (safe != nullptr)
                                         safe->commands.projectName = text.substring (0, ProjectFile::maxNameLength);
                                 });
    addAndMakeVisible (*nameInput);

    const auto hover = [safe] (const char* idleText)
    {
        return [safe, idleText] (bool over)
        {
            if (safe != nullptr)
                safe->commands.setInfoText (over ? safe->buttonHoverText (idleText) : juce::String());
        };
    };

    openButton = std::make_unique<KorvoControlButton> ("OPEN", gold);
    styleGoldButton (*openButton);
    openButton->onClick = [safe] { if (safe != nullptr) safe->openRow (safe->selectedRow); };
    openButton->onHoverChanged = hover (openHoverText);
    listContent->addChildComponent (*openButton);

    newButton = std::make_unique<KorvoControlButton> ("NEW PROJECT", gold);
    styleGoldButton (*newButton);
    newButton->onClick = [safe] { if (safe != nullptr) safe->commands.sessions().requestNewProject(); };
    newButton->onHoverChanged = hover (newHoverText);
    addAndMakeVisible (*newButton);

    closeButton = std::make_unique<KorvoControlButton> ("CLOSE", juce::Colours::white);
    closeButton->setCustomColours (juce::Colours::white.withAlpha (static_cast<juce::uint8> (0x1A)),
                                   juce::Colours::white.withAlpha (static_cast<juce::uint8> (0x52)),
                                   juce::Colours::white.withAlpha (static_cast<juce::uint8> (0xBF)), juce::Colours::white);
    closeButton->setCornerRadius (6.0f);
    closeButton->setHoverColour (juce::Colours::white.withAlpha (static_cast<juce::uint8> (0x33)));
    closeButton->onClick = [safe] { if (safe != nullptr) safe->close(); };
    closeButton->onHoverChanged = [safe] (bool over)
    {
        if (safe != nullptr)
            safe->commands.setInfoText (over ? juce::String (closeHoverText) : juce::String());
    };
    addAndMakeVisible (*closeButton);
}

ProjectsOverlay::~ProjectsOverlay()
{
    stopTimer();
    listContent->removeChildComponent (openButton.get());
    viewport.setViewedComponent (nullptr, false);
}

juce::Component& ProjectsOverlay::getListContent() noexcept { return *listContent; }

juce::Font ProjectsOverlay::fontOfHeight (float height) const { return font.withHeight (height); }

juce::String ProjectsOverlay::busyReason() const { return commands.sessions().getBusyReason(); }

juce::String ProjectsOverlay::buttonHoverText (const char* idleText) const
{
    const auto reason = busyReason();
    return reason.isNotEmpty() ? reason : juce::String (idleText);
}

juce::String ProjectsOverlay::statusText (const juce::String& reason, int projectCount)
{
    if (reason.isNotEmpty())
        return reason + ". New and open wait until it is done.";
    if (projectCount == 0)
        return "No saved projects yet. Save the current project with the disk icon in the top bar.";
    return juce::String (projectCount) + (projectCount == 1 ? " saved project." : " saved projects.")
           + " The gold row is the project you are working in.";
}

ProjectsOverlay::RowText ProjectsOverlay::rowText (const ProjectInfo& p)
{
    RowText text;
    text.details = "Session " + juce::String (p.sessionNumber) + "    ";
    if (p.unreadableReason.isNotEmpty())
    {
        text.name = p.valid ? p.projectName : juce::String ("Unreadable project");
        text.details << "Cannot be opened: " << p.unreadableReason;
        text.hover = "This project cannot be opened: " + p.unreadableReason + ". Its file is left as it is";
        return text;
    }
    text.name = p.projectName;
    text.details << juce::Time (p.savedAtMillis).formatted ("%d %b %Y %H:%M");
    if (p.projectTracks.isNotEmpty())
        text.details << "    " << p.projectTracks;
    text.hover = "Click to select this project, then press OPEN or double-click to open it";
    return text;
}

void ProjectsOverlay::visibilityChanged()
{
    if (isVisible())
    {
        nameInput->setText (commands.projectName);
        revisionSeen = -1;
        busyReasonSeen.clear();
        startTimer (100);
    }
    else
    {
        stopTimer();
        commands.setInfoText ({});
    }
}

void ProjectsOverlay::resized()
{
    card = { (getWidth() - 560) / 2, (getHeight() - 500) / 2, 560, 500 };
    const auto x = card.getX(), y = card.getY(), c = x + 16;
    title = { c, y + 16, 528, 26 };
    nameLabel = { c, y + 50, 528, 14 };
    nameField = { c, y + 68, 528, 30 };
    listLabel = { c, y + 110, 528, 14 };
    list = { c, y + 128, 528, 264 };
    status = { c, y + 400, 528, 34 };
    buttonRow = { c, y + 442, 528, 34 };
    closeMark = { x + 532, y + 23, 12, 12 };

    nameInput->setBounds (nameField);
    viewport.setBounds (list);
    newButton->setBounds (c, y + 442, 140, 34);
    closeButton->setBounds (c + 388, y + 442, 140, 34);
    closeHotspot->setBounds (x + 524, y + 15, 28, 28);
    layoutList();
}

void ProjectsOverlay::layoutList()
{
    const auto rowsHeight = rowHeight * static_cast<int> (projects.size());
    const auto scrollBar = rowsHeight > list.getHeight() ? viewport.getScrollBarThickness() : 0;
    listContent->setSize (std::max (80, list.getWidth() - scrollBar), std::max (list.getHeight(), rowsHeight));
    placeOpenButton();
}

void ProjectsOverlay::placeOpenButton()
{
    const auto valid = selectedRow >= 0 && selectedRow < static_cast<int> (projects.size());
    if (valid)
        openButton->setBounds (listContent->getWidth() - 74, rowHeight * selectedRow + 10, 64, 24);
    openButton->setVisible (valid);
}

void ProjectsOverlay::enableButtons()
{
    const auto idle = busyReason().isEmpty();
    newButton->setEnabled (idle);
    openButton->setEnabled (idle && selectedRow >= 0 && selectedRow < static_cast<int> (projects.size()));
}

void ProjectsOverlay::selectRow (int row)
{
    selectedRow = row;
    placeOpenButton();
    enableButtons();
    listContent->repaint();
}

void ProjectsOverlay::openRow (int row)
{
    if (row >= 0 && row < static_cast<int> (projects.size()))
        commands.sessions().requestOpenProject (projects[static_cast<size_t> (row)].sessionNumber);
}

void ProjectsOverlay::close()
{
    commands.getProcessor().runtimeStatus.uiRequests.showProjects.exchange (false);
}

void ProjectsOverlay::reloadList()
{
    const auto remembered = selectedRow >= 0 && selectedRow < static_cast<int> (projects.size())
                                ? projects[static_cast<size_t> (selectedRow)].sessionNumber
                                : 0;
    const auto* store = commands.getProjectStore();
    projects = store != nullptr ? store->listProjects() : std::vector<ProjectInfo> {};
    selectedRow = -1;
    for (int r = 0; r < static_cast<int> (projects.size()) && remembered != 0; ++r)
        if (projects[static_cast<size_t> (r)].sessionNumber == remembered)
        {
            selectedRow = r;
            break;
        }
    layoutList();
    listContent->repaint();
}

void ProjectsOverlay::poll()
{
    auto& processor = commands.getProcessor();
    const auto revision = processor.runtimeStatus.projectRevision.load();
    const auto session = processor.session.sessionNumber.load();
    const auto reason = busyReason();
    if (revision == revisionSeen && session == sessionSeen && reason == busyReasonSeen)
        return;

    const auto reload = revision != revisionSeen;
    const auto sessionChanged = session != sessionSeen;
    revisionSeen = revision;
    sessionSeen = session;
    busyReasonSeen = reason;
    if (reload)
        reloadList();
    else if (sessionChanged)
        listContent->repaint();
    enableButtons();
    repaint (card);
}

void ProjectsOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (static_cast<juce::uint8> (0xD9)));
    g.setColour (cardFill);
    g.fillRoundedRectangle (card.toFloat(), 6.0f);
    g.setColour (edge);
    g.drawRoundedRectangle (card.toFloat(), 6.0f, 1.0f);

    g.setColour (juce::Colours::white);
    g.setFont (fontOfHeight (18.0f).withExtraKerningFactor (0.04f));
    g.drawText ("Projects", title, juce::Justification::centredLeft, true);

    g.setColour (closeHovered ? gold : juce::Colours::white.withAlpha (static_cast<juce::uint8> (0xA6)));
    const auto mark = closeMark.toFloat();
    g.drawLine ({ mark.getTopLeft(), mark.getBottomRight() }, 1.6f);
    g.drawLine ({ mark.getTopRight(), mark.getBottomLeft() }, 1.6f);

    g.setColour (juce::Colours::white.withAlpha (static_cast<juce::uint8> (0x73)));
    g.setFont (fontOfHeight (11.0f).withExtraKerningFactor (0.1f));
    g.drawText ("PROJECT NAME", nameLabel, juce::Justification::centredLeft, true);
    g.drawText ("SAVED PROJECTS", listLabel, juce::Justification::centredLeft, true);

    const auto reason = busyReason();
    g.setColour (reason.isNotEmpty() ? errorRed : juce::Colours::white.withAlpha (static_cast<juce::uint8> (0xB2)));
    g.setFont (fontOfHeight (13.0f));
    g.drawFittedText (statusText (reason, static_cast<int> (projects.size())), status, juce::Justification::topLeft, 2);
}
