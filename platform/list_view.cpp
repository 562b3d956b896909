/*
 * Treats a QTreeWidget as a flat table whose rows are its top-level items. DataExchange binds the
 * view before the table is used. Cells are then addressed by the indices that AppendColumn and
 * AppendRow return.
 */
#include "platform/list_view.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <cassert>

#include "platform/text.h"

namespace mirelva::platform {

int ListView::AppendColumn(std::string_view title, int widthPixels) {
  assert(IsBound());
  const int column = view_->columnCount();
  // The count grows first, because the header has no section to resize until the column exists.
  view_->setColumnCount(column + 1);
  QTreeWidgetItem* header = view_->headerItem();
  header->setText(column, ToQt(title));
  header->setTextAlignment(column, Qt::AlignLeft | Qt::AlignVCenter);
  view_->header()->resizeSection(column, widthPixels);
  return column;
}

int ListView::ColumnCount() const {
  return view_->columnCount();
}

std::string ListView::ColumnTitle(int column) const {
  return FromQt(view_->headerItem()->text(column));
}

int ListView::ColumnWidth(int column) const {
  return view_->header()->sectionSize(column);
}

int ListView::AppendRow(std::string_view text) {
  assert(IsBound());
  // Giving the view as parent appends the item as a top-level row and makes the view its owner.
  auto* item = new QTreeWidgetItem(view_);
  item->setText(0, ToQt(text));
  return view_->topLevelItemCount() - 1;
}

void ListView::SetItemText(int row, int column, std::string_view text) {
  view_->topLevelItem(row)->setText(column, ToQt(text));
}

std::string ListView::ItemText(int row, int column) const {
  const QTreeWidgetItem* item = view_->topLevelItem(row);
  // A row out of range has no item and reads as empty text.
  return item ? FromQt(item->text(column)) : std::string();
}

int ListView::RowCount() const {
  return view_->topLevelItemCount();
}

void ListView::DeleteAllItems() {
  view_->clear();
}

}  // namespace mirelva::platform
