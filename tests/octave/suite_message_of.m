function text = suite_message_of(err)
%SUITE_MESSAGE_OF  The message of a caught error, or 'no error' for none.
text = 'no error';
if ~isempty(err)
    text = err.message;
end
end
