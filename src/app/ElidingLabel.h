#pragma once

// A label of one line that keeps to the width it is given: a caption too wide for it is drawn
// cut with "…" and readable whole in the tooltip. The label keeps its full caption, so that its
// "&" accelerator works wherever in the caption it stands.

#include <QLabel>

namespace tavrel {

class ElidingLabel : public QLabel
{
public:
    explicit ElidingLabel(QWidget* parent = nullptr);

    // Sets the caption and the width: the caption's own width up to the room, the tooltip with
    // the caption as shown when it does not fit, and the note below it, if any.
    void setCaption(const QString& caption, int room, const QString& note = {});
    // The caption as it reads: without its "&" accelerator marks.
    QString shownCaption() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool elided() const;
    // The caption cut to the room, its "&" marks kept.
    QString drawnText() const;
};

} // namespace tavrel
