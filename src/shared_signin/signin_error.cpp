/*
 * A refusal keeps a kind of its own, while the other web failures share Kind::Other and differ by
 * word.
 */
#include "shared_signin/signin_error.h"

namespace tovik::signin {

SigninError SigninError::from(NetError error) {
    switch (error) {
    case NetError::Refused:
        return refused();
    case NetError::Unavailable:
        return other("unavailable");
    case NetError::BadReply:
        break;
    }
    return other("bad-reply");
}

} // namespace tovik::signin
