#pragma once
// The history drop-down COMB: a combo box shown over a text field with the field's earlier
// contents from the print history, each listed by a short form that keeps the whole value for
// the choice. Choosing or typing in it puts the text into the field and runs the field's leaving
// step.

#include <QObject>
#include <QPointer>
#include <QString>

class QComboBox;
class QFontMetrics;
class QWidget;

namespace page {
class ValueLineEdit;
}

namespace mainwin {

class Typing;

// How the list shows a value: a value over 100 characters by its first and last 50 (UTF-16
// units, cut between whole characters) around "…", fewer of them where the width asks; a
// shorter value as it is.
QString ShortForm(const QString &value, const QFontMetrics &fm, int width);

class HistoryDropDown : public QObject
{
    Q_OBJECT
public:
    HistoryDropDown(Typing &typing, QComboBox *comb);

    QComboBox *combo() const { return m_comb; }
    // The text field served (COMB.Tag), 0 for none.
    int servedIndex() const { return m_index; }

    // Shows the drop-down over text field index: at the field's place, 300 twips wider, with
    // the field's text and the distinct earlier contents of the field.
    void Show(int index);
    void Hide();

    // COMB_Change: the edit text went into the served field.
    void COMB_Change();
    // COMB_Click: an entry was chosen.
    void COMB_Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Typing &m_typing;
    QComboBox *m_comb;
    // Guarded: the box goes before the list's window when the combo box is destroyed, and the
    // window still sends its events then.
    QPointer<page::ValueLineEdit> m_edit;
    // The window the list opens in, known by address only: its view may already be gone when it
    // sends its last events.
    const QWidget *m_listWindow = nullptr;
    const QObject *m_listView = nullptr;
    int m_index = 0;
    // The edit box's selection when the list opened, -1 while it is closed.
    int m_listAnchor = -1;
    int m_listCursor = -1;
};

} // namespace mainwin
