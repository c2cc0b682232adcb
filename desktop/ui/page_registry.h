// Pages of a window that hosts pages (the main window's side panel, the
// remote configuration window): a page is one class that says its title,
// the right an operator needs to see it and how to make it. Pages register
// with the host's registry in the order they are shown; the host makes the
// pages from the registry instead of naming every page class.
#pragma once

#include <QString>
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QWidget;

namespace palomer::ui {

class Page {
 public:
  virtual ~Page() = default;

  virtual QString Title() const = 0;
  // The rights mask an operator needs (any bit of it); 0: every operator.
  virtual int Right() const { return 0; }
  // Makes the page's widget as a child of `parent`.
  virtual QWidget* Create(QWidget* parent) = 0;
};

class PageRegistry {
 public:
  void Register(std::unique_ptr<Page> page) {
    if (page) pages_.push_back(std::move(page));
  }

  // The pages an operator may see, in registration order: those without a
  // right and those whose right `has_right` grants.
  std::vector<Page*> Permitted(const std::function<bool(int)>& has_right) const {
    std::vector<Page*> out;
    for (const auto& page : pages_)
      if (page->Right() == 0 || (has_right && has_right(page->Right()))) out.push_back(page.get());
    return out;
  }

 private:
  std::vector<std::unique_ptr<Page>> pages_;
};

}  // namespace palomer::ui
