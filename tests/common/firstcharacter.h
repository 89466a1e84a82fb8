#pragma once
// Whether a line edit shows its text from the first character, that one whole.

#include <QImage>
#include <QLineEdit>
#include <QPixmap>

// Drawn as a box of the same look that was never scrolled draws it: the inside of the box, where
// its text is drawn.
inline bool ShowsFirstCharacterWhole(QLineEdit *box)
{
    QLineEdit fresh;
    fresh.setFont(box->font());
    fresh.setPalette(box->palette());
    fresh.setFrame(box->hasFrame());
    fresh.setAlignment(box->alignment());
    fresh.setMaxLength(box->maxLength());
    fresh.resize(box->size());
    fresh.setText(box->text());
    fresh.setCursorPosition(0);
    const auto drawn = [](QWidget *w) {
        return w->grab(w->contentsRect().adjusted(2, 2, -2, -2))
            .toImage()
            .convertToFormat(QImage::Format_RGB888);
    };
    return drawn(box) == drawn(&fresh);
}
