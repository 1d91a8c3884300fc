#pragma once
// The answer of a server with no place for a client: 503 with a time to come back, sent on the socket
// `descriptor` as it takes it without waiting, and the sending side shut. What the client sent is read
// first, so that closing the socket next does not reset the connection under the answer.
namespace tandrel {

void answerBusyAndShut(int descriptor);

// Reads and drops what the client has sent, without waiting: a socket closed with none of it unread
// ends with the client's answers whole, not with a reset.
void dropArrivedBytes(int descriptor);

} // namespace tandrel
