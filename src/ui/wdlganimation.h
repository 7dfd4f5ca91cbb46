#pragma once

#include "maker/ui/mydialogwindow.h"

#include <functional>

class QLabel;

namespace platform {
class AnimationControl;
}

namespace ui {

// The small modeless dialog every export and import shows while it copies: a caption, one
// information line and the copy animation (a sheet flying from one folder to another). It
// has no buttons; the caller ends it when the work is done. The animation moves only while
// events are processed, so long work either runs through RUN (on a worker thread, the
// window thread keeps the dialog alive) or calls STEP now and then.
class WDLGANIMATION : public maker::MYDIALOGWINDOW
{
    Q_OBJECT

public:
    static constexpr int ENDED = 99;

    explicit WDLGANIMATION(QWidget *owner, const QString &caption = QStringLiteral("Kopieren..."));
    ~WDLGANIMATION() override;

    void setINFO(const QString &text);
    QString INFO() const;
    // Shows the dialog and paints it before the caller's work starts.
    void SHOW();
    // Lets the window system do its pending work (painting, the animation).
    void STEP();
    // Runs work that touches no window or table server of the window thread on a worker
    // thread, keeping the dialog moving until it has finished; rethrows its exception.
    // Meanwhile neither the dialog nor its owner's windows can be closed.
    void RUN(const std::function<void()> &work);
    // Ends the dialog once; later calls do nothing.
    void ENDDIALOG();

private:
    QLabel *m_info;
    platform::AnimationControl *m_animation;
    bool m_ended = false;
};

} // namespace ui
