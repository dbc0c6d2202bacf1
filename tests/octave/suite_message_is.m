function ok = suite_message_is(actual, command, message)
%SUITE_MESSAGE_IS  Whether an error message is message, as the command raised
%   it, allowing for a host that puts the command's name before it.
ok = strcmp(actual, message) || strcmp(actual, [command ': ' message]);
end
