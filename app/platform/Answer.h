#pragma once

// Answer<T>: a value that arrives later on the main thread, awaited by a task without blocking
// the main thread or running a nested event loop. The host of the model answers alerts and
// panels this way: it opens the alert, returns the Answer at once, and answers when the user
// has chosen.
//
//   auto [answer, answerer] = makeAnswer<std::size_t>();
//   dialog->onFinished([answerer](int button) { answerer.answer(std::size_t(button)); });
//   return answer;                                   // the model: co_await host.runAlert(…)
//
// One task awaits an answer, once. The awaiting task resumes after the step that answered
// (never inside it); its cancellation does not cut the wait short. An answer never given
// leaves its task waiting until its owner ends. Main thread only.

#include "app/platform/Task.h"

#include <cassert>
#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace quessel {

namespace detail {

template <typename T>
struct AnswerState {
    std::optional<T> value;
    std::optional<Suspension> waiter;
};

}  // namespace detail

template <typename T>
class Answerer;

template <typename T>
class [[nodiscard]] Answer {
public:
    // An answer that is there already.
    static Answer ready(T value)
    {
        Answer answer;
        answer.state_->value.emplace(std::move(value));
        return answer;
    }

    bool isAnswered() const { return state_->value.has_value(); }

    bool await_ready() const { return isAnswered(); }
    void await_suspend(std::coroutine_handle<> handle)
    {
        assert(!state_->waiter && "an answer is awaited once");
        state_->waiter.emplace(detail::runningTask(), handle);
    }
    T await_resume() { return std::move(*state_->value); }

private:
    template <typename U>
    friend std::pair<Answer<U>, Answerer<U>> makeAnswer();

    Answer() = default;

    std::shared_ptr<detail::AnswerState<T>> state_ = std::make_shared<detail::AnswerState<T>>();
};

// Gives the answer, once.
template <typename T>
class Answerer {
public:
    void answer(T value) const
    {
        assert(!state_->value && "an answer is given once");
        state_->value.emplace(std::move(value));
        if (state_->waiter)
            state_->waiter->resumeLater();
    }

private:
    template <typename U>
    friend std::pair<Answer<U>, Answerer<U>> makeAnswer();

    explicit Answerer(std::shared_ptr<detail::AnswerState<T>> state)
        : state_(std::move(state))
    {
    }

    std::shared_ptr<detail::AnswerState<T>> state_;
};

template <typename T>
std::pair<Answer<T>, Answerer<T>> makeAnswer()
{
    Answer<T> answer;
    Answerer<T> answerer(answer.state_);
    return {std::move(answer), std::move(answerer)};
}

}  // namespace quessel
