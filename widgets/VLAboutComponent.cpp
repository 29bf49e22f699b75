/*
 * Shows the about panel and scrolls its body text by a timer. The constructor puts the text view
 * into a viewport without visible bars; showModal starts the timer, whose ticks move the
 * viewport's position, and a click ends the modal state, which calls the caller's function. The
 * logo is rendered once from a drawable at the panel's current size, so the panel needs its bounds
 * before setLogoDrawable.
 */
#include "widgets/VLAboutComponent.h"

#include "widgets/VLInterfaceLibGlobals.h"

namespace velmora
{

namespace
{

constexpr int kFirstScrollDelayMs = 7000;
constexpr int kScrollStepMs = 50;
constexpr int kProductImageIndex = 2;
const juce::Colour kLogoColour(0xffffd200);

} // namespace

VLAboutComponent::VLAboutComponent(const juce::Image& background, double ratio,
                                   const juce::String& title, const juce::String& body,
                                   const juce::String& version)
    : backgroundImage(background), titleText(title), bodyText(body), versionText(version),
      splitRatio(ratio)
{
    // The timer holds a plain pointer to this panel, which is why the destructor stops it first.
    timer.setCallback(&VLAboutComponent::scrollStep, this);

    textView.setPasswordCharacter(0);
    textView.setMultiLine(true, true);
    textView.setColour(juce::TextEditor::textColourId, juce::Colour(0xffffffffu));
    for (const int id :
         {juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId,
          juce::TextEditor::focusedOutlineColourId, juce::TextEditor::shadowColourId})
        textView.setColour(id, juce::Colour(0u));
    textView.setText(bodyText, false);
    textView.setInterceptsMouseClicks(false, false);
    textView.setReadOnly(true);
    textView.setScrollbarsShown(false);

    viewport.setScrollBarsShown(false, false);
    // False leaves ownership here: textView is a member, and the viewport must not delete it.
    viewport.setViewedComponent(&textView, false);
    addAndMakeVisible(viewport);
}

VLAboutComponent::~VLAboutComponent()
{
    timer.stopTimer();
    viewport.setViewedComponent(nullptr, false);
}

void VLAboutComponent::startScrolling()
{
    timer.startTimer(kFirstScrollDelayMs);
}

void VLAboutComponent::showModal(std::function<void(int result)> closed)
{
    startScrolling();
    // Becomes null when the panel is deleted, so the callback can tell that case from a click and
    // stay silent.
    juce::Component::SafePointer<VLAboutComponent> self(this);
    enterModalState(true, juce::ModalCallbackFunction::create(
                              [self, closed](int result)
                              {
                                  if (self != nullptr && closed)
                                      closed(result);
                              }));
}

void VLAboutComponent::scrollStep(void* about)
{
    auto& self = *static_cast<VLAboutComponent*>(about);
    // The first tick only shortens the interval. The next one sets position 0, so the text first
    // moves on the third tick, about 7100 ms after the start.
    if (self.scrollPhase == 0)
    {
        self.scrollPhase = 1;
        self.timer.startTimer(kScrollStepMs);
        return;
    }
    self.viewport.setViewPosition(0, self.scrollPosition);
    ++self.scrollPosition;
}

void VLAboutComponent::mouseDown(const juce::MouseEvent&)
{
    exitModalState(1);
}

void VLAboutComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // For a 600 x 400 panel and a ratio of 0.5 the picture is 300 wide and lies at (295, 0, 300,
    // 120); the viewport gets (30, 160, 570, 224).
    const int productWidth = static_cast<int>(w * splitRatio);
    productBounds = {w - productWidth - 5, 0, productWidth, static_cast<int>(productWidth * 0.4)};
    viewport.setBounds(30, static_cast<int>(h * 0.4), w - 30, static_cast<int>(h * 0.56));
    // Laid out at the viewport's width first, so that the text height is the wrapped one.
    textView.setBounds(0, 0, viewport.getWidth(), 30);
    textView.setBounds(0, 0, viewport.getWidth(), textView.getTextHeight());
}

void VLAboutComponent::paint(juce::Graphics& g)
{
    if (backgroundImage.isValid())
        g.drawImageAt(backgroundImage, 0, 0);

    const juce::Image product = VLInterfaceLibGlobals::getInstance().getImage(kProductImageIndex);
    if (product.isValid() && !productBounds.isEmpty())
    {
        const juce::Image scaled =
            product.rescaled(productBounds.getWidth(), productBounds.getHeight(),
                             juce::Graphics::mediumResamplingQuality);
        juce::DropShadow(juce::Colours::black, 10, productBounds.getPosition())
            .drawForImage(g, scaled);
        g.drawImage(scaled, productBounds.toFloat());
    }

    if (logo.isValid())
    {
        // The shadow is drawn first so that it lies under the logo.
        juce::DropShadow(juce::Colours::black, 20, {15, 15}).drawForImage(g, logo);
        g.drawImageWithin(logo, 15, 15, logo.getWidth(), logo.getHeight(),
                          juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yTop);
    }
}

void VLAboutComponent::setLogoDrawable(const juce::Drawable& drawable)
{
    // A 600 x 400 panel gives a 480 x 132 image. Later resizing does not render it again, and a
    // size without room keeps the logo set before.
    const int width = getWidth() - 120;
    const int height = static_cast<int>(0.33 * getHeight());
    if (width <= 0 || height <= 0)
        return;
    juce::Image image(juce::Image::ARGB, width, height, true);
    {
        // The inner block ends the graphics context, so that the drawing is complete in the image
        // before its pixels are read.
        juce::Graphics g(image);
        drawable.drawWithin(g, juce::Rectangle<float>(0.0f, 0.0f, width, height),
                            juce::RectanglePlacement::centred, 1.0f);
    }
    const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readWrite);
    // Only the alpha of the drawing survives: a half transparent blue 0x800000ff becomes
    // 0x80ffd200, which keeps smooth edges smooth.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.setPixelColour(x, y,
                                  kLogoColour.withAlpha(pixels.getPixelColour(x, y).getAlpha()));
    logo = image;
    repaint();
}

} // namespace velmora
