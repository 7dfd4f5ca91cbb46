#pragma once

#include <QCheckBox>

namespace ui {

// A check box whose caption wraps within its width (a form's multi-line check box) and starts
// at its top, beside the box. The whole control is clickable. Its height for a width is what
// the wrapped caption needs; its size hint is as narrow as its longest word.
class WrappingCheckBox : public QCheckBox
{
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &position) const override { return rect().contains(position); }

private:
    QSize indicatorSize() const;
    int textLeft() const;
    QRect textArea(int width) const;
};

} // namespace ui
