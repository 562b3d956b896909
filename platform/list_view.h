// A report-style list: columns with headings and rows of text cells. The
// dialog binds it to its list control during data exchange.
#pragma once

#include <QPointer>
#include <QTreeWidget>
#include <string>
#include <string_view>

namespace mirelva::platform {

class ListView {
 public:
  bool IsBound() const { return !view_.isNull(); }
  QTreeWidget* widget() const { return view_; }

  // Adds a left-aligned column after the last one; returns its index.
  int AppendColumn(std::string_view title, int widthPixels);
  int ColumnCount() const;
  std::string ColumnTitle(int column) const;
  int ColumnWidth(int column) const;

  // Appends a row whose first cell holds `text`; returns its index.
  int AppendRow(std::string_view text);
  void SetItemText(int row, int column, std::string_view text);
  std::string ItemText(int row, int column) const;
  int RowCount() const;
  void DeleteAllItems();

 private:
  friend class DataExchange;
  void Bind(QTreeWidget* view) { view_ = view; }

  QPointer<QTreeWidget> view_;
};

}  // namespace mirelva::platform
