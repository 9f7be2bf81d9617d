/*
 * Builds, stacks and lays out the controls the card and guide windows share, and hands a target to
 * the desktop shell. createControls makes each control with its fixed place and tab index, then
 * calls ZOrder on them in turn, and the label, called last, ends in front. layout runs on each
 * window's resize: it sizes the container from the form's scale area and the top of the sponsor
 * strip, then places Command1 below the container.
 */
#include "frame/LinkWindow.h"

#include "frame/CommonFrame.h"
#include "toolkit/Services.h"
#include "toolkit/desktop/Desktop.h"

#include <algorithm>

namespace linkwindow {

namespace {

void createLinkButton(tk::Form &form, tk::CommandButton &cmdVinculo, int left, const char *picture,
                      const QString &caption, const QString &description)
{
    cmdVinculo.create(form, QStringLiteral("cmdVinculo"));
    cmdVinculo.Move(left, 240, 2295, 855);
    cmdVinculo.setBackColor(frame::kWhite);
    cmdVinculo.setFont(frame::labelFont());
    cmdVinculo.setPicture(QString::fromUtf8(picture));
    cmdVinculo.setCaption(caption);
    cmdVinculo.setToolTipText(kLinkToolTip);
    // The tooltip, the same in both windows, speaks of a card: the guide's button opens none.
    cmdVinculo.widget()->setAccessibleDescription(description);
    cmdVinculo.setTabIndex(5);
}

void createContainer(tk::Form &form, tk::PictureBox &PicContenedor)
{
    PicContenedor.create(form, QStringLiteral("PicContenedor"));
    PicContenedor.setBorderStyle(tk::PictureBox::vbBSNone);
    PicContenedor.Move(1275, 600, 8985, 17220);
    PicContenedor.setBackColor(frame::kWhite);
    PicContenedor.setTabIndex(2);
}

void createStripButton(tk::Form &form, tk::HiddenButton &Command1)
{
    Command1.create(form, QStringLiteral("Command1"));
    Command1.Move(15600, 3120, 1455, 615);
    Command1.setTabIndex(0);
}

} // namespace

void createControls(tk::Form &form, const Controls &controls, const Design &design)
{
    createLinkButton(form, controls.cmdVinculo, design.linkLeft, design.linkPicture,
                     design.linkCaption, design.linkDescription);
    frame::createReturnButton(form, controls.cmdVolver, design.returnLeft,
                              frame::ReturnPicture::ReturnBitmap);
    controls.cmdVolver.setTabIndex(1);
    createContainer(form, controls.PicContenedor);
    controls.PicContenedor.widget()->setAccessibleName(design.containerName);
    frame::createSponsorStrip(form, controls.Label, QStringLiteral("Label"),
                              {10800, 9720, 1335, 375}, controls.Picture, {12000, 9360, 2895, 975});
    // Index 3 is the logo that createSponsorStrip made; its tab index and its place in the
    // stacking are set here.
    tk::PictureBox &sponsorLogo = controls.Picture(3);
    sponsorLogo.setTabIndex(3);
    controls.Label.setTabIndex(4);
    createStripButton(form, controls.Command1);

    // Order matters: each ZOrder call brings its control forward, so a later call ends in front of
    // an earlier one.
    controls.PicContenedor.ZOrder();
    controls.cmdVolver.ZOrder();
    sponsorLogo.ZOrder();
    controls.cmdVinculo.ZOrder();
    // In front of the logo, whose box it reaches into, as in the other windows: behind it, its
    // colon was hidden. The container, which stops above the strip, no longer covers it.
    controls.Label.ZOrder();
}

void layout(tk::Form &form, const Controls &controls)
{
    tk::PictureBox &PicContenedor = controls.PicContenedor;
    tk::HiddenButton &Command1 = controls.Command1;
    // Read once, before either step: the higher of the logo's and label's tops, where the strip
    // begins. With the places above, min(9360, 9720) is 9360.
    const int sponsors = std::min(controls.Picture(3).Top(), controls.Label.Top());
    tk::resumeNext({
        [&] {
            // The height is the smaller of two limits. With ScaleHeight 10455, Command1 375 high
            // and sponsors 9360: min(10455 − 375 − 120, 9360 − 70) = min(9960, 9290) = 9290, so
            // the strip decides; on a short form the first limit does. Command1 is 615 high until
            // the first layout makes it 375.
            PicContenedor.Move(
                10, 10, form.ScaleWidth() - 20,
                std::min(form.ScaleHeight() - Command1.Height() - 120, sponsors - 10 - 60));
        },
        [&] {
            // Uses the container's new size, so it must run second: 60 below the container and 60
            // from the right edge, e.g. top 10 + 9290 + 60 = 9360.
            Command1.Move(form.ScaleWidth() - 2000 - 60,
                          PicContenedor.Top() + PicContenedor.Height() + 60, 2000, 375);
        },
    });
}

void openWithDesktop(tk::Form &owner, const QString &target)
{
    tk::ShellExecute(owner.hWnd(), QStringLiteral("Open"), target, QString(), QString::number(0),
                     tk::SW_SHOWNORMAL);
}

} // namespace linkwindow
